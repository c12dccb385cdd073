// Loading target lists into class tables of their own, and the process's current list, kept
// current while runs search it.
#include "api/loaded_list.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <ostream>

#include "include/sboxsearch.h"
#include "include/sboxsearch.h"
#include "formats/tool.h"
#include "classes/quikfnd3.h"
#include "foundation/whole_file.h"
#include "search/driver.h"
#include "formats/input_file.h"
#include "formats/target_list.h"

namespace sboxsearch {

namespace {

// The process's current list: the list load_targets loaded last, and the runs going on on it.
struct current_list {
    std::mutex lock;
    std::shared_ptr<const loaded_list::impl> list;  // null: none
    int runs = 0;
};
current_list& the_current() {
    static current_list current;
    return current;
}

// An output stream that drops what it is given: the console of a load nobody watches.
std::ostream& nowhere() {
    static std::ostream stream(nullptr);
    return stream;
}

// Loads the list at path (named `name` in messages) into tables of its own; text is the list's
// content, kept for the runs.
std::shared_ptr<const loaded_list::impl> load_at(const std::string& path, const std::string& name,
                                                 const std::string& text, const load_options& options) {
    const std::shared_ptr<class_tables> tables = new_class_tables();
    prepare_search(*tables, path, options.console ? *options.console : nowhere(), name);
    auto loaded = std::make_shared<loaded_list::impl>();
    loaded->tables = tables;
    loaded->text = text;
    loaded->info = {static_cast<int>(tables->sbcnt), static_cast<int>(tables->lcnt), static_cast<int>(tables->sb3cnt)};
    return loaded;
}

// A copy of text in a fresh folder under $TMPDIR (else /tmp), for the loader, which reads
// files; removed when it ends.
class list_copy {
public:
    explicit list_copy(const std::string& text) {
        const char* base = std::getenv("TMPDIR");
        const std::string under = base && *base ? base : "/tmp";
        dir_ = under + "/sboxsearch.XXXXXX";
        if (!mkdtemp(&dir_[0])) {
            const std::string cause = std::strerror(errno);
            dir_.clear();
            throw error(status_bad_data, "cannot make a folder under " + printable(under) + ": " + cause);
        }
        const int failure = write_whole(path(), text);
        if (failure == 0) return;
        remove();
        throw error(status_bad_data,
                    "cannot write a copy of the list under " + printable(under) + ": " + std::strerror(failure));
    }
    ~list_copy() { remove(); }
    std::string path() const { return dir_ + "/sb2.txt"; }

private:
    void remove() {
        if (dir_.empty()) return;
        unlink(path().c_str());
        rmdir(dir_.c_str());
        dir_.clear();
    }
    std::string dir_;
};

// The list given as text: checked as sbtool search checks a list, unless lenient.
std::shared_ptr<const loaded_list::impl> load_text(const std::string& text, const load_options& options) {
    if (!options.lenient) check_target_list(text, "sb2.txt");
    const list_copy copy(text);
    return load_at(copy.path(), "sb2.txt", text, options);
}

// The list in the file at path.
std::shared_ptr<const loaded_list::impl> load_file(const std::string& path, const load_options& options) {
    if (options.lenient) {
        // The loader reads the file itself, as prgs1 does; the text is kept for the runs.
        bool exists = false;
        return load_at(path, path, read_if_present(path, &exists, target_list_file), options);
    }
    const std::string text = read_target_list(path);
    const list_copy copy(text);
    return load_at(copy.path(), path, text, options);
}

// Makes the list that load() gives the current one: refused while runs go on on the current
// list; from here on, until the load succeeds, no list is current.
template <class Load>
list_info make_current(Load load) {
    current_list& current = the_current();
    std::lock_guard<std::mutex> hold(current.lock);
    if (current.runs > 0)
        throw error(status_bad_data, "a run is going on on the loaded list: another list can be loaded once it ends");
    current.list = nullptr;
    current.list = load();
    return current.list->info;
}

}  // namespace

loaded_list loaded_list::from_text(const std::string& text, const load_options& options) {
    return loaded_list(load_text(text, options));
}

loaded_list loaded_list::from_file(const std::string& path, const load_options& options) {
    return loaded_list(load_file(path, options));
}

const list_info& loaded_list::info() const {
    return impl_->info;
}

list_info load_targets(const std::string& text, const load_options& options) {
    return make_current([&] { return load_text(text, options); });
}

list_info load_targets_file(const std::string& path, const load_options& options) {
    return make_current([&] { return load_file(path, options); });
}

std::shared_ptr<const loaded_list::impl> begin_run_on_current_list() {
    current_list& current = the_current();
    std::lock_guard<std::mutex> hold(current.lock);
    if (!current.list) throw error(status_bad_data, "no target list is loaded: load one before the run");
    ++current.runs;
    return current.list;
}

void end_run_on_current_list() {
    current_list& current = the_current();
    std::lock_guard<std::mutex> hold(current.lock);
    --current.runs;
}

}  // namespace sboxsearch
