#include "find/find_schedule.h"

#include <cassert>
#include <algorithm>
#include <cmath>

namespace {

search_limits limits(int length, int a, int b, int c) {
    search_limits l;
    l.length = length;
    l.deadline[0] = a;
    l.deadline[1] = b;
    l.deadline[2] = c;
    return l;
}

// One pass on data/present.txt, one core: 0.8 s at the defaults, 6 s at 17/8,12,15 and 100 s
// at 18/9,13,16; 8 is also the median over the eleven bundled cipher S-boxes' lists of the
// cost of 17 (3.3 to 53). The shares: the defaults answer within seconds wherever they reach
// at all, 17 reaches what they cannot and finds shorter programs, 18 is the long tail.
const setting_plan settings[limit_settings] = {
    {limits(16, 7, 11, 14), 1, 0.25},
    {limits(17, 8, 12, 15), 8, 0.5},
    {limits(18, 9, 13, 16), 130, 0.25},
};

// The time on the fair clock between two ends of a setting's passes: cost / share, a whole
// number for each setting.
long interval_of(int s) {
    const long interval = std::lround(settings[s].cost / settings[s].share);
    assert(static_cast<double>(interval) == settings[s].cost / settings[s].share);
    return interval;
}

// Positions 0 and 1 take the first ends of settings 0 and 1; later positions the ends after.
long fixed_ends(int s) {
    return s < 2 ? 1 : 0;
}

// The ends after the fixed ones at fair-clock time t or before it.
long ends_by(long t) {
    long n = 0;
    for (int s = 0; s < limit_settings; s++) n += std::max(0L, t / interval_of(s) - fixed_ends(s));
    return n;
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

}  // namespace

const setting_plan& setting_of(int setting) {
    assert(setting >= 0 && setting < limit_settings);
    return settings[setting];
}

uint32_t member_seed(int setting, long j) {
    const uint32_t seed = mix(static_cast<uint32_t>(setting) << 28 ^ static_cast<uint32_t>(j));
    return seed == default_seed ? seed + 1 : seed;
}

find_schedule::placing find_schedule::place(long position) {
    assert(position >= 0);
    if (position < 2) return {static_cast<int>(position), 0};
    // The (position - 2)-th end after the fixed ones: the first time t by which more than that
    // many have come, then the ends at t in order of setting.
    const long index = position - 2;
    long low = 1, high = (index + 1 + fixed_ends(0)) * interval_of(0);
    while (low < high) {
        const long t = low + (high - low) / 2;
        if (ends_by(t) > index) high = t;
        else low = t + 1;
    }
    long left = index - ends_by(low - 1);
    for (int s = 0; s < limit_settings; s++) {
        const long j = low / interval_of(s);
        if (low % interval_of(s) != 0 || j <= fixed_ends(s)) continue;
        if (left-- == 0) return {s, j - 1};
    }
    assert(false);
    return {0, 0};
}

member_plan find_schedule::plan_of(long member, int sboxes) const {
    assert(member >= 0 && sboxes >= 1);
    member_plan p;
    p.member = member;
    p.sbox = static_cast<int>(member % sboxes);
    p.position = member / sboxes;
    const placing at = place(p.position);
    p.setting = at.setting;
    p.rank = at.rank;
    p.seed = p.rank == 0 ? default_seed : member_seed(p.setting, p.rank);
    p.limits = settings[p.setting].limits;
    return p;
}

std::string limits_label(const search_limits& l) {
    return std::to_string(l.length) + "/" + std::to_string(l.deadline[0]) + "," + std::to_string(l.deadline[1]) +
           "," + std::to_string(l.deadline[2]);
}
