#include "find/find_schedule.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <limits>

#include "formats/tool.h"

namespace {

search_limits limits(int length, int a, int b, int c) {
    search_limits l;
    l.length = length;
    l.deadline[0] = a;
    l.deadline[1] = b;
    l.deadline[2] = c;
    return l;
}

// The deadlines a length takes when --limits gives none: those of the default settings.
search_limits standard_limits(int length) {
    return limits(length, length - 9, length - 5, length - 2);
}

// Per length from 16 to 20 at its standard deadlines: the work of a pass in probe nodes per
// probe node, for lists whose probe fixed no second output and for the others, and the share.
// Measured with one pass of the default seed on the lists of the eleven bundled cipher
// S-boxes: a pass at the defaults does 6.8 to 8.3 times the nodes of the probe on every list;
// at 17/8,12,15, 3.6 to 7.7 times a default pass where the probe fixed no second output
// (PRINCE, KLEIN, TWINE, Midori's two, PRESENT) and 19 to 54 times where it did (GIFT,
// Noekeon, Piccolo, RECTANGLE, SKINNY-64); at 18/9,13,16, 30 to 132 times a default pass on
// the first kind. The rest is extrapolated at about 12 times per instruction for the first
// kind (PRINCE's pass at 19/10,14,17 took 166 times its default pass) and 16 for the second.
// The shares: the defaults answer within seconds wherever they reach at all, 17 reaches what
// they cannot and finds shorter programs, 18 to 20 are the long tail.
struct length_row {
    int length;
    uint64_t growth, steep_growth;
    uint32_t share;
};
const length_row rows[] = {
    {16, 8, 8, 25},
    {17, 48, 320, 50},
    {18, 640, 5120, 20},
    {19, 8000, 81920, 4},
    {20, 96000, 1310720, 1},
};

limit_setting setting_for(const search_limits& l) {
    limit_setting s;
    s.limits = l;
    const length_row* row = &rows[0];
    for (const length_row& r : rows)
        if (r.length == l.length) row = &r;
    s.growth = row->growth;
    s.steep_growth = row->steep_growth;
    s.share = row->share;
    // Below 16, a pass shrinks about 8 times per instruction (the probe at 15 does an eighth
    // of a default pass); every deadline one index later or earlier than the standard ones is
    // taken as doubling or halving the work. Never below 1.
    int shift = 0;
    for (int k = 0; k < 3; k++) shift += l.deadline[k] - standard_limits(l.length).deadline[k];
    shift -= 3 * std::max(0, 16 - l.length);
    for (uint64_t* g : {&s.growth, &s.steep_growth}) {
        for (int k = 0; k < shift && *g < (uint64_t(1) << 50); k++) *g *= 2;
        for (int k = 0; k > shift && *g > 1; k--) *g /= 2;
    }
    return s;
}

// A 32-bit mixing function (MurmurHash3's finaliser): nearby inputs give unrelated seeds.
uint32_t mix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

// A whole number of --limits, from least to most.
int limits_number(const std::string& word, const std::string& text, int least, int most) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || errno != 0 || value < least || value > most)
        usage_error("--limits takes lengths from 5 to 20, each with deadlines A,B,C after a slash or none, separated "
                    "by commas (as 16,17/8,12,15,19), not \"" + printable(text) + "\"");
    return static_cast<int>(value);
}

}  // namespace

std::vector<limit_setting> default_settings() {
    std::vector<limit_setting> settings;
    for (const length_row& r : rows) settings.push_back(setting_for(standard_limits(r.length)));
    return settings;
}

std::vector<limit_setting> read_limit_settings(const std::string& text) {
    std::vector<std::string> words;
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        words.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::vector<limit_setting> settings;
    for (size_t i = 0; i < words.size(); i++) {
        const size_t slash = words[i].find('/');
        const int length = limits_number(words[i].substr(0, slash), text, 5, longest_program);
        search_limits l = standard_limits(length);
        if (slash != std::string::npos) {
            if (i + 2 >= words.size()) limits_number("", text, 0, 0);
            l.deadline[0] = limits_number(words[i].substr(slash + 1), text, 0, longest_program);
            l.deadline[1] = limits_number(words[++i], text, 0, longest_program);
            l.deadline[2] = limits_number(words[++i], text, 0, longest_program);
        }
        const std::string fault = limits_fault(l);
        if (!fault.empty()) usage_error("--limits: " + limits_label(l) + ": " + fault);
        for (const limit_setting& s : settings)
            if (limits_label(s.limits) == limits_label(l)) usage_error("--limits names " + limits_label(l) + " twice");
        settings.push_back(setting_for(l));
    }
    return settings;
}

std::string limit_settings_text(const std::vector<limit_setting>& settings) {
    std::string text;
    for (const limit_setting& s : settings) text += (text.empty() ? "" : ",") + limits_label(s.limits);
    return text;
}

search_limits probe_limits() {
    return limits(15, 6, 10, 13);
}

uint32_t member_seed(int setting, long j) {
    const uint32_t seed = mix(static_cast<uint32_t>(setting) << 28 ^ static_cast<uint32_t>(j));
    return seed == default_seed ? seed + 1 : seed;
}

find_schedule::find_schedule(std::vector<limit_setting> settings, std::vector<list_probe> probes)
    : settings_(std::move(settings)), probes_(std::move(probes)) {
    assert(!settings_.empty() && !probes_.empty());
    for (size_t l = 0; l < probes_.size(); l++) {
        list_state state;
        state.counts.assign(settings_.size(), 0);
        for (const limit_setting& s : settings_) state.shares.push_back(s.share);
        if (sparse(static_cast<int>(l)) && settings_.size() > 1) {
            // Each share moves to the next longer setting; the longest keeps its own too.
            std::vector<uint32_t> moved(settings_.size(), 0);
            for (size_t s = 0; s < settings_.size(); s++) moved[std::min(s + 1, settings_.size() - 1)] += state.shares[s];
            state.shares = moved;
        }
        lists_.push_back(state);
    }
}

bool find_schedule::sparse(int list) const {
    const list_probe& p = probes_[static_cast<size_t>(list)];
    return p.first_fixed * 1000 < p.nodes;
}

uint64_t find_schedule::work_of(int list, int setting) const {
    const list_probe& p = probes_[static_cast<size_t>(list)];
    const limit_setting& s = settings_[static_cast<size_t>(setting)];
    const uint64_t growth = p.second_fixed > 0 ? s.steep_growth : s.growth;
    const uint64_t most = std::numeric_limits<uint64_t>::max() / 4096;
    return std::max<uint64_t>(1, std::min(p.nodes, most / growth) * growth);
}

// The setting of a list's next member: the first two settings for its first two members, then
// the one whose next pass ends soonest on the clock that runs at each setting's share, the
// earlier setting on a tie; a setting whose share is 0 never after its classic member.
int find_schedule::next_setting(int list) const {
    const list_state& l = lists_[static_cast<size_t>(list)];
    if (l.members < 2 && static_cast<size_t>(l.members) < settings_.size()) return static_cast<int>(l.members);
    int best = -1;
    // Compared as (count + 1) x growth / share, cross-multiplied in 128 bits so that no
    // rounding enters the order.
    for (size_t s = 0; s < settings_.size(); s++) {
        if (l.shares[s] == 0) continue;
        if (best < 0) {
            best = static_cast<int>(s);
            continue;
        }
        const auto end = [&](size_t t) {
            return static_cast<unsigned __int128>(l.counts[t] + 1) * work_of(list, static_cast<int>(t));
        };
        if (end(s) * l.shares[static_cast<size_t>(best)] < end(static_cast<size_t>(best)) * l.shares[s])
            best = static_cast<int>(s);
    }
    return best;
}

member_plan find_schedule::plan_of(long member) const {
    assert(member >= 0);
    std::lock_guard<std::mutex> hold(lock_);
    while (static_cast<long>(planned_.size()) <= member) {
        // The list whose work would end soonest with its next member.
        int pick = 0;
        uint64_t pick_end = 0;
        for (size_t l = 0; l < lists_.size(); l++) {
            const uint64_t end = lists_[l].work + work_of(static_cast<int>(l), next_setting(static_cast<int>(l)));
            if (l == 0 || end < pick_end) {
                pick = static_cast<int>(l);
                pick_end = end;
            }
        }
        list_state& l = lists_[static_cast<size_t>(pick)];
        member_plan p;
        p.member = static_cast<long>(planned_.size());
        p.sbox = pick;
        p.position = l.members;
        p.setting = next_setting(pick);
        p.rank = l.counts[static_cast<size_t>(p.setting)];
        p.seed = p.rank == 0 ? default_seed : member_seed(p.setting, p.rank);
        p.limits = settings_[static_cast<size_t>(p.setting)].limits;
        p.work = work_of(pick, p.setting);
        l.work = pick_end;
        l.counts[static_cast<size_t>(p.setting)]++;
        l.members++;
        planned_.push_back(p);
    }
    return planned_[static_cast<size_t>(member)];
}

std::string limits_label(const search_limits& l) {
    return std::to_string(l.length) + "/" + std::to_string(l.deadline[0]) + "," + std::to_string(l.deadline[1]) +
           "," + std::to_string(l.deadline[2]);
}
