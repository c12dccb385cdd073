// The Python module sboxsearch: the library's API for Python. S-boxes are given as text (any
// form sbtool takes) or as sixteen integers. A search runs with the GIL released, on a thread
// of its own; the calling thread takes its records (a callback or an iterator) and checks for
// signals at least every progress_seconds, so that Ctrl-C cancels the run, which leaves its
// files whole, and then raises KeyboardInterrupt.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "include/sboxsearch.h"
#include "run/search_options.h"

namespace py = pybind11;
namespace sb = sboxsearch;

namespace {

// The module's exception, sboxsearch.Error, with the exit status sbtool gives the same fault
// as its `status`. Created once and never freed: it lives as long as the interpreter.
PyObject* error_type = nullptr;

// The name of given's type, as Python prints it.
std::string type_name(const py::handle& given) {
    // Returns the __name__ of the object's Python type, so a dict reports "dict".
    return py::str(py::type::handle_of(given).attr("__name__")).cast<std::string>();
}

// An S-box from Python: a string in any form sbtool takes, or a sequence of sixteen integers.
// Anything else raises TypeError saying what is expected; an integer too large for the library
// its range error here, any other beyond 0..15 the library's own.
sb::sbox sbox_of(const py::handle& given, bool bijection = true) {
    // Only strings reach parse_sbox with the bijection flag; sequences are read value by value
    // below.
    if (py::isinstance<py::str>(given)) return sb::parse_sbox(given.cast<std::string>(), bijection);
    const std::string expected = "an S-box is a string such as \"c56b90ad3ef84712\" or a sequence of sixteen integers";
    // Python counts bytes and bytearray as sequences of integers, yet here they raise TypeError
    // like any other non-sequence.
    if (!py::isinstance<py::sequence>(given) || py::isinstance<py::bytes>(given) ||
        py::isinstance<py::bytearray>(given))
        throw py::type_error(expected + ", not " + type_name(given));
    const py::sequence values = py::reinterpret_borrow<py::sequence>(given);
    // A wrong length raises the library's error with status 1, which becomes sboxsearch.Error, not
    // TypeError.
    if (values.size() != 16) throw sb::error(1, "an S-box has sixteen values, not " + std::to_string(values.size()));
    sb::sbox s{};
    for (size_t i = 0; i < 16; i++) {
        const py::object value = values[i];
        // PyIndex_Check accepts int, bool and any type with __index__; a float such as 3.0 fails
        // and raises TypeError.
        if (!PyIndex_Check(value.ptr())) throw py::type_error(expected + ", not a sequence holding a " + type_name(value));
        const py::int_ number(value);
        int overflow = 0;
        // For 2**70, overflow comes back nonzero and raises the error here. A value within int,
        // such as 16 or -1, passes on to the library's own range check.
        const long v = PyLong_AsLongAndOverflow(number.ptr(), &overflow);
        if (overflow != 0 || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            throw sb::error(1, "S-box: the value " + py::repr(number).cast<std::string>() + " is not 0..15");
        s[i] = static_cast<int>(v);
    }
    return s;
}

// The record's text when given a Record, else the text given.
std::string record_text_of(const py::handle& given) {
    // A Record contributes its text field and a str is taken as it stands; anything else raises
    // TypeError.
    if (py::isinstance<sb::record>(given)) return given.cast<const sb::record&>().text;
    if (!py::isinstance<py::str>(given))
        throw py::type_error("a record is a Record or a record's text, not " + type_name(given));
    return given.cast<std::string>();
}

// "<Type name=value ...>", each value as Python shows it, for the fields named.
std::string fields_repr(const py::handle& self, const char* type, std::initializer_list<const char*> names) {
    // Each value goes through repr, so strings appear quoted, for example <Summary cancelled=False
    // ...>.
    std::string text = std::string("<") + type;
    for (const char* name : names) text += std::string(" ") + name + "=" + py::repr(self.attr(name)).cast<std::string>();
    return text + ">";
}

sb::emit_options emit_options_of(const std::string& lang, const std::string& type, const std::string& name,
                                 const py::object& sbox, bool inverse, bool harness) {
    sb::emit_options o;
    o.lang = lang;
    o.type = type;
    o.name = name;
    // When sbox is None, o.sbox keeps its default. A string is passed through untouched for the
    // library to parse, while a sequence is normalised to sixteen hex digits by sbox_of, which
    // requires a bijection.
    if (!sbox.is_none()) o.sbox = py::isinstance<py::str>(sbox) ? sbox.cast<std::string>() : sb::hex(sbox_of(sbox));
    o.inverse = inverse;
    o.harness = harness;
    return o;
}

// Raises the pending signal's exception (KeyboardInterrupt for Ctrl-C), if any; the GIL held.
void check_signals() {
    // PyErr_CheckSignals runs pending Python signal handlers. A nonzero result means a handler
    // raised and left the error set, which error_already_set then carries.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// A run as Python drives it: by run() with callbacks, or as an iterator of its records.
class py_search {
public:
    // A run on `list`, or on the current list when null.
    py_search(const sb::loaded_list* list, const sb::run_options& o)
        : options_(o), search_(list ? std::make_unique<sb::search>(*list, o) : std::make_unique<sb::search>(o)) {}

    // The whole run, records to on_record and figures to on_progress on this thread.
    sb::run_summary run(const py::object& on_record, const py::object& on_progress) {
        // Marking the run started means a later next() does not call start() on this search.
        started_ = true;
        sb::run_callbacks callbacks;
        // The search calls these without the GIL. Each takes the GIL back and checks signals
        // first, so a pending KeyboardInterrupt raises out of the callback before the record is
        // passed on.
        callbacks.on_record = [&on_record](const sb::record& r) {
            py::gil_scoped_acquire gil;
            check_signals();
            if (!on_record.is_none()) on_record(py::cast(r));
        };
        callbacks.on_progress = [&on_progress](const sb::progress& p) {
            py::gil_scoped_acquire gil;
            check_signals();
            if (!on_progress.is_none()) on_progress(py::cast(p));
        };
        // The GIL stays released for the whole run so that the callbacks can take it and other
        // Python threads keep running; it is reacquired when released goes out of scope before
        // return.
        py::gil_scoped_release released;
        // The summary is kept as well as returned, so the summary property reports it later.
        summary_ = search_->run(callbacks);
        return summary_;
    }

    // The next record; StopIteration at the end of the run. Threads may share the iterator:
    // the run starts with the GIL held, so that no thread takes a record before it has begun.
    sb::record next() {
        // started_ is tested and set with the GIL held, so two threads sharing the iterator cannot
        // both call start().
        if (!started_) {
            started_ = true;
            search_->start();
        }
        // Any event that is neither a record nor the end only brings another signal check and
        // another wait.
        for (;;) {
            if (ended_) throw py::stop_iteration();
            sb::search::event e;
            {
                // Each wait is bounded by progress_seconds, so signals are checked at least that
                // often even when no record comes.
                py::gil_scoped_release released;
                e = search_->next(options_.progress_seconds);
            }
            if (PyErr_CheckSignals() != 0) {
                // The pending exception is captured before end() releases the GIL and waits for
                // the library, and is raised once the run is over.
                py::error_already_set interrupted;
                end(true);
                throw interrupted;
            }
            if (e.kind == sb::search::event::record_event) return e.record;
            // end(false) sets ended_, so the next turn of the loop raises StopIteration.
            if (e.kind == sb::search::event::end_event) end(false);
        }
    }

    void cancel() { search_->cancel(); }
    const sb::run_summary& summary() const { return summary_; }

private:
    // Ends the iteration once the run has ended (cancelled first when asked). Every thread that
    // gets here waits for the run's end; the summary is kept with the GIL held.
    void end(bool cancel) {
        // ended_ is set while the GIL is still held, so other threads stop taking events from the
        // search.
        ended_ = true;
        sb::run_summary summary;
        {
            // The GIL is released while waiting for finish(), so Python threads, including ones
            // running callbacks, can go on.
            py::gil_scoped_release released;
            if (cancel) search_->cancel();
            summary = search_->finish();
        }
        // The summary is stored only after the GIL is back, since other threads read summary_
        // under it.
        summary_ = summary;
    }

    // Kept for progress_seconds, the longest wait between signal checks in next().
    sb::run_options options_;
    std::unique_ptr<sb::search> search_;
    sb::run_summary summary_;
    // These flags are read and written only with the GIL held.
    bool started_ = false;
    bool ended_ = false;
};

// The run options from Python's keyword arguments.
sb::run_options run_options_of(const std::string& dir, long passes, int threads, uint32_t seed, bool exhaustive,
                               int max_length, const std::array<int, 3>& deadlines, bool checkpoints,
                               int checkpoint_seconds, bool resume, bool force, double progress_seconds) {
    // Copies each keyword argument into the run_options field of the same name.
    sb::run_options o;
    o.dir = dir;
    o.passes = passes;
    o.threads = threads;
    o.seed = seed;
    o.exhaustive = exhaustive;
    o.max_length = max_length;
    o.deadlines = deadlines;
    o.checkpoints = checkpoints;
    o.checkpoint_seconds = checkpoint_seconds;
    o.resume = resume;
    o.force = force;
    o.progress_seconds = progress_seconds;
    return o;
}

// The default of a search option, as its row in the option table (run/search_options.cpp)
// gives it to the command line and the library.
const option_value& default_of(const char* key) {
    // RUN_ARGUMENTS calls this while define_search runs at import, so a key missing from the
    // option table fails the import with logic_error.
    const search_option* row = find_search_option(key);
    if (!row) throw std::logic_error(std::string("no search option named ") + key);
    return row->fallback;
}

long number_default(const char* key) {
    return default_of(key).number;
}

std::array<int, 3> triple_default(const char* key) {
    // Narrows the table's three long values to the int triple that run_options takes.
    const std::array<long, 3>& n = default_of(key).numbers;
    return {static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2])};
}

// The library's own options, which the command line has not, default as run_options does.
const sb::run_options library_defaults;

// The keyword arguments of a run, for Search, run and records.
#define RUN_ARGUMENTS                                                                                              \
    py::kw_only(), py::arg("dir") = default_of("dir").text, py::arg("passes") = number_default("passes"),          \
        py::arg("threads") = static_cast<int>(number_default("threads")),                                         \
        py::arg("seed") = static_cast<uint32_t>(number_default("seed")),                                          \
        py::arg("exhaustive") = number_default("exhaustive") != 0,                                                \
        py::arg("max_length") = static_cast<int>(number_default("max_length")),                                   \
        py::arg("deadlines") = triple_default("deadlines"), py::arg("checkpoints") = library_defaults.checkpoints, \
        py::arg("checkpoint_seconds") = static_cast<int>(number_default("checkpoint_seconds")),                   \
        py::arg("resume") = number_default("resume") != 0, py::arg("force") = number_default("force") != 0,       \
        py::arg("progress_seconds") = library_defaults.progress_seconds, \
        py::arg("target_list") = py::none()

// target_list: a TargetList, or None for the current list.
std::unique_ptr<py_search> new_search(const std::string& dir, long passes, int threads, uint32_t seed, bool exhaustive,
                                      int max_length, const std::array<int, 3>& deadlines, bool checkpoints,
                                      int checkpoint_seconds, bool resume, bool force, double progress_seconds,
                                      const py::object& target_list) {
    // None means the list loaded last by load or load_file; any other non-TargetList raises
    // TypeError.
    if (!target_list.is_none() && !py::isinstance<sb::loaded_list>(target_list))
        throw py::type_error("target_list is a TargetList, as TargetList(text) and TargetList.from_file(path) make it, "
                             "or None for the list loaded last, not " + type_name(target_list));
    // The pointer refers to the C++ object inside the Python TargetList.
    const sb::loaded_list* list = target_list.is_none() ? nullptr : &target_list.cast<const sb::loaded_list&>();
    return std::make_unique<py_search>(list, run_options_of(dir, passes, threads, seed, exhaustive, max_length,
                                                            deadlines, checkpoints, checkpoint_seconds, resume, force,
                                                            progress_seconds));
}

// Exposes the library's result structs to Python as read-only classes.
void define_types(py::module_& m) {
    py::class_<sb::analysis>(m, "Analysis", "What sbtool analyze reports on an S-box.")
        .def_readonly("values", &sb::analysis::values)
        .def_property_readonly("hex", [](const sb::analysis& a) { return sb::hex(a.values); })
        .def_readonly("bijective", &sb::analysis::bijective)
        .def_property_readonly("inverse", [](const sb::analysis& a) -> py::object {
            // inverse is None when the S-box is not bijective.
            return a.bijective ? py::cast(a.inverse) : py::none();
        })
        .def_readonly("involution", &sb::analysis::involution)
        .def_readonly("uniformity", &sb::analysis::uniformity)
        .def_readonly("linearity", &sb::analysis::linearity)
        .def_readonly("nonlinearity", &sb::analysis::nonlinearity)
        .def_readonly("differential_branch", &sb::analysis::differential_branch)
        .def_readonly("linear_branch", &sb::analysis::linear_branch)
        .def_readonly("max_xor", &sb::analysis::max_xor)
        .def_readonly("max_lat", &sb::analysis::max_lat)
        .def_readonly("single", &sb::analysis::single)
        .def_readonly("fixed_points", &sb::analysis::fixed_points)
        .def_readonly("degrees", &sb::analysis::degrees)
        .def_readonly("anf", &sb::analysis::anf)
        .def_readonly("polynomials", &sb::analysis::polynomials)
        .def_readonly("difference_table", &sb::analysis::difference_table)
        .def_readonly("linear_table", &sb::analysis::linear_table)
        .def("__repr__", [](const py::handle& self) {
            // The repr names the scalar and short fields only and leaves out the ANF and the two
            // tables.
            return fields_repr(self, "Analysis",
                               {"hex", "bijective", "involution", "uniformity", "linearity", "nonlinearity",
                                "differential_branch", "linear_branch", "max_xor", "max_lat", "single",
                                "fixed_points", "degrees", "polynomials"});
        });
    py::class_<sb::list_info>(m, "ListInfo", "What the loader counted of the loaded list.")
        .def_readonly("sboxes", &sb::list_info::sboxes)
        .def_readonly("components", &sb::list_info::components)
        .def_readonly("triples", &sb::list_info::triples)
        .def("__repr__", [](const sb::list_info& l) {
            return "<ListInfo " + std::to_string(l.sboxes) + " S-boxes, " + std::to_string(l.components) +
                   " components, " + std::to_string(l.triples) + " triples>";
        });
    py::class_<sb::loaded_list>(m, "TargetList",
                                "A target list loaded into tables of its own; a process may hold several and\n"
                                "run on each (Search and run take it as target_list).")
        .def(py::init([](const std::string& text, bool lenient) {
                 // Loading runs without the GIL; text is already a C++ string, so no Python object
                 // is touched meanwhile.
                 py::gil_scoped_release released;
                 return sb::loaded_list::from_text(text, {nullptr, lenient});
             }),
             py::arg("text"), py::kw_only(), py::arg("lenient") = false, "Loads a target list given as its text.")
        .def_static(
            "from_file",
            [](const std::string& path, bool lenient) {
                py::gil_scoped_release released;
                return sb::loaded_list::from_file(path, {nullptr, lenient});
            },
            py::arg("path"), py::kw_only(), py::arg("lenient") = false, "Loads the target list in a file.")
        .def_property_readonly("info", &sb::loaded_list::info)
        .def("__repr__", [](const sb::loaded_list& l) {
            return "<TargetList " + std::to_string(l.info().sboxes) + " S-boxes>";
        });
    py::class_<sb::record>(m, "Record", "A record as the run writes it to prgs1b.txt.")
        .def_readonly("number", &sb::record::number)
        .def_readonly("row", &sb::record::row)
        .def_readonly("length", &sb::record::length)
        .def_readonly("program", &sb::record::program)
        .def_readonly("text", &sb::record::text)
        .def("__repr__", [](const sb::record& r) {
            return "<Record " + std::to_string(r.number) + ": row " + std::to_string(r.row) + ", " +
                   std::to_string(r.length) + " instructions>";
        });
    // Exposed as pass_number because pass is a reserved word in Python.
    py::class_<sb::progress>(m, "Progress", "How far a run has come.")
        .def_readonly("pass_number", &sb::progress::pass)
        .def_readonly("start_pair", &sb::progress::start_pair)
        .def_readonly("passes_done", &sb::progress::passes_done)
        .def_readonly("records", &sb::progress::records)
        .def_readonly("verifications", &sb::progress::verifications)
        .def_readonly("seconds", &sb::progress::seconds)
        .def("__repr__", [](const py::handle& self) {
            return fields_repr(self, "Progress",
                               {"pass_number", "start_pair", "passes_done", "records", "verifications", "seconds"});
        });
    py::class_<sb::run_summary>(m, "Summary", "How a run ended.")
        .def_readonly("cancelled", &sb::run_summary::cancelled)
        .def_readonly("figures", &sb::run_summary::figures)
        .def_readonly("note", &sb::run_summary::note)
        .def("__repr__",
             [](const py::handle& self) { return fields_repr(self, "Summary", {"cancelled", "figures", "note"}); });
}

void define_search(py::module_& m) {
    // Search(...) builds the run, iteration calls next(), and run() drives it with callbacks.
    py::class_<py_search>(m, "Search",
                          "One run of the search on target_list (default: the list loaded last by load or\n"
                          "load_file) in its directory `dir` (default: the current one), whose lock it takes.\n"
                          "Iterate over it for its records, or call run().")
        .def(py::init(&new_search), RUN_ARGUMENTS)
        .def("run", &py_search::run, py::arg("on_record") = py::none(), py::arg("on_progress") = py::none(),
             "Runs the search to its end; records and progress to the callbacks. Returns a Summary.")
        .def("__iter__", [](py_search& s) -> py_search& { return s; })
        .def("__next__", &py_search::next)
        .def("cancel", &py_search::cancel, "Ends the run soon (from any thread).")
        .def_property_readonly("summary", &py_search::summary);
    // Builds a temporary Search, runs it to its end and returns its Summary; the Search is
    // destroyed with the full expression.
    m.def(
        "run",
        [](const std::string& dir, long passes, int threads, uint32_t seed, bool exhaustive, int max_length,
           const std::array<int, 3>& deadlines, bool checkpoints, int checkpoint_seconds, bool resume, bool force,
           double progress_seconds, const py::object& target_list, const py::object& on_record,
           const py::object& on_progress) {
            return new_search(dir, passes, threads, seed, exhaustive, max_length, deadlines, checkpoints,
                              checkpoint_seconds, resume, force, progress_seconds, target_list)
                ->run(on_record, on_progress);
        },
        RUN_ARGUMENTS, py::arg("on_record") = py::none(), py::arg("on_progress") = py::none(),
        "Runs the search on target_list (default: the list loaded last); on_record(Record) for every record, on_progress(Progress)\n"
        "at least every progress_seconds. Ctrl-C cancels the run and raises KeyboardInterrupt.");
}

// A proof's option from a Python value: True for a flag given (False and None leave it out),
// a whole number or a string as the command line's text.
void add_option(std::map<std::string, std::string>& o, const std::vector<sb::option_help>& table, const char* function,
                const std::string& key, const py::handle& value) {
    // Keyword names use underscores while the option table uses dashes, so up_to is looked up as
    // up-to.
    std::string name = key;
    std::replace(name.begin(), name.end(), '_', '-');
    bool known = false;
    for (const sb::option_help& row : table) known = known || row.name == name;
    // Unknown keywords raise TypeError in the wording Python uses for an unexpected keyword
    // argument.
    if (!known) throw py::type_error(std::string(function) + "() got an unexpected keyword argument '" + key + "'");
    // None or False leaves the option out, True gives a flag with an empty value, and other values
    // become the text the command line would carry.
    if (value.is_none() || (py::isinstance<py::bool_>(value) && !value.cast<bool>())) return;
    if (py::isinstance<py::bool_>(value))
        o[name] = "";
    else if (py::isinstance<py::float_>(value) && std::floor(value.cast<double>()) == value.cast<double>() &&
             std::fabs(value.cast<double>()) < 1e15)
        o[name] = std::to_string(static_cast<long long>(value.cast<double>()));
    else if (py::isinstance<py::str>(value) || PyIndex_Check(value.ptr()) || py::isinstance<py::float_>(value))
        o[name] = py::str(value).cast<std::string>();
    else
        throw py::type_error(key + " takes a number or a string, not " + type_name(value));
}

// One S-box (single set), or a list of them.
std::vector<sb::sbox> sboxes_of(const py::object& sboxes, bool& single) {
    std::vector<sb::sbox> given;
    // A string, a non-sequence, or sixteen items starting with an integer mean one S-box. A list
    // of sixteen S-box strings starts with a str, so it counts as a list.
    single = py::isinstance<py::str>(sboxes) || !py::isinstance<py::sequence>(sboxes) ||
             (py::len(sboxes) == 16 && PyIndex_Check(py::reinterpret_borrow<py::sequence>(sboxes)[0].ptr()));
    if (single)
        given.push_back(sbox_of(sboxes));
    else
        for (const py::handle& s : sboxes) given.push_back(sbox_of(s));
    return given;
}

// A name, a list of names, or None.
std::vector<std::string> names_of(const py::object& names) {
    // A single string becomes a one-name list, None becomes an empty list, and anything else must
    // convert to a list of strings.
    if (py::isinstance<py::str>(names)) return {names.cast<std::string>()};
    if (names.is_none()) return {};
    return names.cast<std::vector<std::string>>();
}

// Runs work() on a thread of its own with the GIL released while this thread checks for
// signals every tenth of a second: a signal calls cancel() and, once work() has returned,
// raises its exception (KeyboardInterrupt for Ctrl-C). work's own exception comes out here.
void run_beside_signals(const std::function<void()>& work, const std::function<void()>& cancel) {
    // done and the notify are guarded by lock. failure is written only by the worker and read only
    // after join().
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::exception_ptr failure;
    // The worker runs without the GIL; work must take the GIL itself before touching Python
    // objects.
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> hold(lock);
        done = true;
        changed.notify_all();
    });
    for (;;) {
        {
            // The GIL is released only for the wait of up to 100 ms, then taken back to check
            // signals.
            py::gil_scoped_release released;
            std::unique_lock<std::mutex> hold(lock);
            // With the predicate, wait_for returns true as soon as done is set, ending the loop.
            if (changed.wait_for(hold, std::chrono::milliseconds(100), [&] { return done; })) break;
        }
        if (PyErr_CheckSignals() != 0) {
            // cancel() runs with the GIL held, on this thread.
            cancel();
            // The join happens without the GIL, so a callback in progress, which takes the GIL,
            // can finish and let work return.
            py::gil_scoped_release released;
            worker.join();
            // In this path the signal's exception is raised, and any exception work may have
            // stored is not rethrown.
            throw py::error_already_set();
        }
    }
    {
        py::gil_scoped_release released;
        worker.join();
    }
    // After a normal end, work's own exception, if any, comes out here.
    if (failure) std::rethrow_exception(failure);
}

// A proof as Python drives it: run() on a thread of its own with the GIL released, the calling
// thread handing each length to on_length and checking for signals every tenth of a second, so
// that Ctrl-C cancels the proof and raises KeyboardInterrupt; cancel() from any thread.
class py_proof {
public:
    // Keyword options are checked against prove_option_list and turned into their command-line
    // texts; the library proof is then built with the GIL released.
    py_proof(const py::object& sboxes, const py::object& names, const py::kwargs& options) {
        const std::vector<sb::sbox> given = sboxes_of(sboxes, single_);
        const std::vector<std::string> name_list = names_of(names);
        sb::prove_options o;
        const std::vector<sb::option_help> table = sb::prove_option_list();
        for (const auto& [key, value] : options) add_option(o, table, "prove", key.cast<std::string>(), value);
        py::gil_scoped_release released;
        proof_ = std::make_unique<sb::proof>(given, o, name_list);
    }

    // The proof to its end; a ProofResult (a list of them for a list of S-boxes).
    py::object run(const py::object& on_length) {
        // A second run() raises sboxsearch.Error with status 2.
        if (started_) throw sb::error(2, "a Prover runs once");
        started_ = true;
        sb::proof_summary summary;
        run_beside_signals(
            [&] {
                // Called on the worker thread after each decided length; the GIL is taken only
                // when there is a callback to call.
                summary = proof_->run([&](const sb::proof_result& r, const sb::proof_length& l) {
                    if (on_length.is_none()) return;
                    py::gil_scoped_acquire gil;
                    on_length(py::cast(r), py::cast(l));
                });
            },
            [&] { proof_->cancel(); });
        // A single S-box given returns one ProofResult rather than a list.
        if (single_) return py::cast(summary.sboxes.front());
        return py::cast(summary.sboxes);
    }

    void cancel() { proof_->cancel(); }

private:
    std::unique_ptr<sb::proof> proof_;
    bool single_ = false;
    bool started_ = false;
    sb::proof_summary summary_;
};

// The keyword arguments of a proof or a find, for the docstrings: one line each from the
// option table.
std::string keywords_help(const std::vector<sb::option_help>& table) {
    // A row named up-to with value name N gives "  up_to (N): ..." on one line, and an empty value
    // name marks a True/False flag.
    std::string text;
    for (const sb::option_help& row : table) {
        std::string key = row.name;
        std::replace(key.begin(), key.end(), '-', '_');
        std::string help = row.help;
        std::replace(help.begin(), help.end(), '\n', ' ');
        text += "  " + key + (row.value_name.empty() ? " (True/False)" : " (" + row.value_name + ")") + ": " + help + "\n";
    }
    return text;
}

// A result's program as HTML: its length, bound and instructions.
std::string proof_html(const sb::proof_result& r) {
    // An unnamed S-box is shown by its hex digits.
    std::string name = r.name.empty() ? sb::hex(r.values) : r.name;
    std::string safe;
    // Escapes <, > and &, so the name cannot open markup in the notebook's HTML.
    for (char c : name) safe += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    std::string html = "<div><b>" + safe + "</b>: lower bound " + std::to_string(r.lower_bound) + ", shortest " +
                       (r.shortest < 0 ? std::string("unknown") : std::to_string(r.shortest));
    if (r.shortest >= 0) {
        const std::string svg = r.code("svg");
        // Everything before the <svg tag is dropped, and nothing is added when the tag is absent.
        const size_t start = svg.find("<svg");
        if (start != std::string::npos) html += "<br>" + svg.substr(start);
    }
    return html + "</div>";
}

void define_prove(py::module_& m) {
    py::class_<sb::proof_length>(m, "ProofLength", "One length decided for one S-box.")
        .def_readonly("length", &sb::proof_length::length)
        .def_readonly("found", &sb::proof_length::found)
        .def_readonly("seconds", &sb::proof_length::seconds)
        .def_readonly("nodes", &sb::proof_length::nodes)
        .def("__repr__", [](const py::handle& self) {
            return fields_repr(self, "ProofLength", {"length", "found", "seconds", "nodes"});
        });
    py::class_<sb::proof_result>(m, "ProofResult",
                                 "What a proof knows of one S-box: no program shorter than lower_bound computes it;\n"
                                 "shortest is the length of the program found, None while none is.")
        .def_property_readonly("sbox", [](const sb::proof_result& r) { return sb::hex(r.values); })
        .def_readonly("name", &sb::proof_result::name)
        .def_readonly("start_bound", &sb::proof_result::start_bound)
        .def_readonly("lower_bound", &sb::proof_result::lower_bound)
        .def_property_readonly("shortest",
                               [](const sb::proof_result& r) -> py::object {
                                   // A negative shortest means no program has been found yet, and
                                   // Python sees None.
                                   return r.shortest < 0 ? py::object(py::none()) : py::int_(r.shortest);
                               })
        .def_readonly("program", &sb::proof_result::program)
        .def_readonly("computes", &sb::proof_result::computes)
        .def_readonly("lengths", &sb::proof_result::lengths)
        .def("code", &sb::proof_result::code, py::arg("lang") = "c",
             "The shortest program as code in a language of emit, wired to compute the S-box (or its inverse,\n"
             "when the program found computes the inverse).")
        .def("_repr_html_", &proof_html)
        .def("__repr__", [](const py::handle& self) {
            return fields_repr(self, "ProofResult", {"sbox", "name", "lower_bound", "shortest", "program"});
        });
    // Built once, when the module is imported, from the prove option table.
    const std::string keywords = keywords_help(sb::prove_option_list());
    py::class_<py_proof>(m, "Prover",
                         ("A proof of the shortest programs of S-boxes, as sbtool prove makes it: Prover(sboxes,\n"
                          "names=None, **options), then run(on_length=None) once; cancel() from any thread ends it\n"
                          "soon. Options, as sbtool prove's (without dir the proof keeps no files):\n" +
                          keywords)
                             .c_str())
        .def(py::init<const py::object&, const py::object&, const py::kwargs&>(), py::arg("sboxes"),
             py::arg("names") = py::none())
        .def("run", &py_proof::run, py::arg("on_length") = py::none(),
             "Decides lengths until each S-box has its shortest (or up_to, time, cancel); on_length(ProofResult,\n"
             "ProofLength) after each. Returns a ProofResult, or a list of them for a list of S-boxes.")
        .def("cancel", &py_proof::cancel, "Ends the proof soon (from any thread), losing the length in progress.");
    m.def(
        "prove",
        [](const py::object& sboxes, const py::object& names, const py::object& on_length, const py::kwargs& options) {
            // A temporary Prover, run once and then discarded.
            return py_proof(sboxes, names, options).run(on_length);
        },
        py::arg("sboxes"), py::arg("names") = py::none(), py::arg("on_length") = py::none(),
        ("The shortest program of an S-box (or of each in a list) and the proof that none is shorter, as\n"
         "sbtool prove decides it: a ProofResult (a list for a list). Ctrl-C cancels it and raises\n"
         "KeyboardInterrupt. Keyword arguments, as sbtool prove's options (without dir no files are kept):\n" +
         keywords)
            .c_str());
}

// A find as Python drives it, as a proof is: run() beside the signal checks, cancel() from any
// thread.
class py_finder {
public:
    // Built as py_proof is, but checked against find's option table.
    py_finder(const py::object& sboxes, const py::object& names, const py::kwargs& options) {
        const std::vector<sb::sbox> given = sboxes_of(sboxes, single_);
        const std::vector<std::string> name_list = names_of(names);
        sb::find_options o;
        const std::vector<sb::option_help> table = sb::find_option_list();
        for (const auto& [key, value] : options) add_option(o, table, "find", key.cast<std::string>(), value);
        py::gil_scoped_release released;
        finder_ = std::make_unique<sb::finder>(given, o, name_list);
    }

    // The find to its end; a FoundProgram (a list of them for a list of S-boxes).
    py::object run(const py::object& on_change) {
        sb::find_summary summary;
        run_beside_signals(
            [&] {
                // Called on the worker thread whenever the findings change, with the current list
                // of FoundProgram.
                summary = finder_->run([&](const sb::find_summary& now) {
                    if (on_change.is_none()) return;
                    py::gil_scoped_acquire gil;
                    on_change(py::cast(now.sboxes));
                });
            },
            [&] { finder_->cancel(); });
        // One S-box given returns one FoundProgram rather than a list.
        if (single_) return py::cast(summary.sboxes.front());
        return py::cast(summary.sboxes);
    }

    void cancel() { finder_->cancel(); }

private:
    std::unique_ptr<sb::finder> finder_;
    bool single_ = false;
};

// A found program in a notebook: its length and bound, and its circuit.
std::string found_html(const sb::found_program& p) {
    std::string name = p.name.empty() ? sb::hex(p.values) : p.name;
    std::string safe;
    for (char c : name) safe += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    // Before anything is found there is no circuit to draw, only the notice.
    if (!p.found) return "<div><b>" + safe + "</b>: no program found yet</div>";
    std::string html = "<div><b>" + safe + "</b>: " + std::to_string(p.length) + " instructions (" + p.how +
                       "), lower bound " + (p.lower_bound < 0 ? std::string("unknown") : std::to_string(p.lower_bound)) +
                       (p.shortest ? ", shortest" : "") + "<br>";
    const std::string svg = p.code("svg");
    const size_t start = svg.find("<svg");
    return html + (start == std::string::npos ? "" : svg.substr(start)) + "</div>";
}

void define_find(py::module_& m) {
    // Turns the library's negative sentinel into None and keeps other values as int.
    const auto optional = [](int v) -> py::object { return v < 0 ? py::object(py::none()) : py::int_(v); };
    py::class_<sb::found_program>(
        m, "FoundProgram",
        "The program a find holds for an S-box (or its inverse): length (None while none is found), how\n"
        "(search, shrunk, constructive, proved or beam), program, lower_bound (None: none proven), shortest,\n"
        "code(lang) as emit writes it, and inverse, the same for the inverse.")
        .def_property_readonly("sbox", [](const sb::found_program& p) { return sb::hex(p.values); })
        .def_readonly("name", &sb::found_program::name)
        .def_readonly("found", &sb::found_program::found)
        .def_property_readonly("length", [optional](const sb::found_program& p) { return optional(p.length); })
        .def_readonly("how", &sb::found_program::how)
        .def_readonly("program", &sb::found_program::program)
        .def_property_readonly("lower_bound", [optional](const sb::found_program& p) { return optional(p.lower_bound); })
        .def_readonly("shortest", &sb::found_program::shortest)
        .def_property_readonly("inverse",
                               [](const sb::found_program& p) -> py::object {
                                   // None when the found program has no inverse entry.
                                   if (!p.inverse) return py::none();
                                   return py::cast(*p.inverse);
                               })
        .def("code", &sb::found_program::code, py::arg("lang") = "c",
             "The program as code in a language of emit (c, sse2, avx2, neon, asm, arm64, riscv64, verilog,\n"
             "vhdl, python, dot or svg), wired to compute exactly this S-box.")
        .def("_repr_html_", &found_html)
        .def("__repr__", [](const py::handle& self) {
            return fields_repr(self, "FoundProgram", {"sbox", "name", "length", "lower_bound", "shortest", "how"});
        });
    const std::string keywords = keywords_help(sb::find_option_list());
    py::class_<py_finder>(m, "Finder",
                          ("A find, as sbtool find runs it: Finder(sboxes, names=None, **options), then\n"
                           "run(on_change=None) once; cancel() from any thread ends it soon. Options, as sbtool\n"
                           "find's (without dir it works in a temporary directory):\n" +
                           keywords)
                              .c_str())
        .def(py::init<const py::object&, const py::object&, const py::kwargs&>(), py::arg("sboxes"),
             py::arg("names") = py::none())
        .def("run", &py_finder::run, py::arg("on_change") = py::none(),
             "Runs the find until time or members say to end (or cancel); on_change(list of FoundProgram)\n"
             "whenever the findings change. Returns a FoundProgram, or a list for a list of S-boxes.")
        .def("cancel", &py_finder::cancel, "Ends the find soon (from any thread).");
    m.def(
        "find",
        [](const py::object& sboxes, const py::object& names, const py::object& on_change, const py::kwargs& options) {
            // A temporary Finder, run once and then discarded.
            return py_finder(sboxes, names, options).run(on_change);
        },
        py::arg("sboxes"), py::arg("names") = py::none(), py::arg("on_change") = py::none(),
        ("The shortest program found for an S-box (or each in a list) and its inverse, as sbtool find\n"
         "finds them with prove members beside the search: a FoundProgram (a list for a list). Give it\n"
         "time or members, or it runs until Ctrl-C, which cancels it and raises KeyboardInterrupt.\n"
         "Keyword arguments, as sbtool find's options (without dir a temporary directory is used):\n" +
         keywords)
            .c_str());
}

void define_functions(py::module_& m) {
    m.def("parse_sbox", [](const std::string& text, bool bijection) { return sb::parse_sbox(text, bijection); },
          py::arg("text"), py::arg("bijection") = true, "The sixteen values of an S-box given as text.");
    // bijection false lets a string name a non-bijective S-box here and in analyze.
    m.def("hex", [](const py::object& s) { return sb::hex(sbox_of(s, false)); }, py::arg("sbox"),
          "The S-box as sixteen hexadecimal digits, S(0) first.");
    m.def("analyze", [](const py::object& s) { return sb::analyze(sbox_of(s, false)); }, py::arg("sbox"),
          "The analysis of an S-box (uniformity, linearity, branch numbers, degrees, ANF, tables).");
    m.def(
        "targets",
        [](const std::vector<py::object>& sboxes, bool inverse, bool perms, bool in_xor, bool out_xor) {
            std::vector<sb::sbox> given;
            // Each S-box goes through sbox_of with a bijection required, and the list and the
            // variant flags then build the text.
            for (const py::object& s : sboxes) given.push_back(sbox_of(s));
            return sb::target_list_text(sb::target_list(given, {inverse, perms, in_xor, out_xor}));
        },
        py::arg("sboxes"), py::kw_only(), py::arg("inverse") = false, py::arg("perms") = false,
        py::arg("in_xor") = false, py::arg("out_xor") = false,
        "The text of a target list (sb2.txt) of the S-boxes with the variants asked for, as sbtool targets\n"
        "writes it.");
    m.def(
        "load",
        [](const std::string& text, bool lenient) {
            py::gil_scoped_release released;
            // Replaces the process's current list, which Search and run use when target_list is
            // None.
            return sb::load_targets(text, {nullptr, lenient});
        },
        py::arg("text"), py::kw_only(), py::arg("lenient") = false,
        "Loads a target list given as its text, replacing the list this process loaded before.");
    m.def(
        "load_file",
        [](const std::string& path, bool lenient) {
            py::gil_scoped_release released;
            return sb::load_targets_file(path, {nullptr, lenient});
        },
        py::arg("path"), py::kw_only(), py::arg("lenient") = false,
        "Loads the target list in a file, replacing the list this process loaded before.");
    m.def(
        "emit",
        [](const py::object& record, const std::string& lang, const std::string& type, const std::string& name,
           const py::object& sbox, bool inverse, bool harness) {
            // record may be a Record or its text; record_text_of rejects anything else with
            // TypeError.
            return sb::emit(record_text_of(record), emit_options_of(lang, type, name, sbox, inverse, harness));
        },
        py::arg("record"), py::kw_only(), py::arg("lang") = "c", py::arg("type") = "uint64_t",
        py::arg("name") = "sbox", py::arg("sbox") = py::none(), py::arg("inverse") = false,
        py::arg("harness") = false,
        "Code for a Record (or a record's text) in the language lang, as sbtool emit --lang takes it (\"c\",\n"
        "\"sse2\", \"avx2\", \"neon\", \"asm\", \"arm64\", \"riscv64\", \"verilog\", \"vhdl\", \"python\", \"dot\"\n"
        "or \"svg\"); with sbox, code that computes exactly that S-box (or its inverse), the wiring\n"
        "folded in; with harness, a self-test of all 16 inputs as well.");
    m.def(
        "emit_from_file",
        [](const std::string& path, long number, const std::string& lang, const std::string& type,
           const std::string& name, const py::object& sbox, bool inverse, bool harness) {
            // The record is picked by its report number in the file.
            return sb::emit_from_file(path, number, emit_options_of(lang, type, name, sbox, inverse, harness));
        },
        py::arg("path"), py::arg("number"), py::kw_only(), py::arg("lang") = "c", py::arg("type") = "uint64_t",
        py::arg("name") = "sbox", py::arg("sbox") = py::none(), py::arg("inverse") = false,
        py::arg("harness") = false,
        "Code for the record with report number `number` in a search output file, as emit makes it.");
}

}  // namespace

PYBIND11_MODULE(sboxsearch, m) {
    m.doc() = "The search for short straight-line programs that compute 4-bit S-boxes (prgs1), as a library.";
    m.attr("__version__") = sb::version();
    m.attr("DEFAULT_SEED") = sb::default_seed;
    // The class derives from RuntimeError, so except RuntimeError also catches sboxsearch.Error.
    error_type = PyErr_NewException("sboxsearch.Error", PyExc_RuntimeError, nullptr);
    m.add_object("Error", py::handle(error_type));
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            // Only sb::error is caught here; any other exception leaves this translator for
            // pybind11's other translators.
            if (failure) std::rethrow_exception(failure);
        } catch (const sb::error& e) {
            // Trailing newlines are stripped so that the Python message ends on its text.
            std::string message = e.what();
            while (!message.empty() && message.back() == '\n') message.pop_back();
            // The instance is built first so that status can be set on it before it is raised as
            // the pending error.
            py::object raised = py::reinterpret_borrow<py::object>(error_type)(message);
            raised.attr("status") = e.status();
            PyErr_SetObject(error_type, raised.ptr());
        }
    });
    define_types(m);
    define_search(m);
    define_functions(m);
    define_prove(m);
    define_find(m);
}
