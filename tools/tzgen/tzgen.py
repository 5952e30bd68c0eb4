#!/usr/bin/env python3
"""Compiles the zone table of platform/utz from an installed tz database.

Reads the compiled zone files (TZif, version 2 or later) for the offsets and changes, and the database's text
form (tzdata.zi) for each zone's abbreviation format and release name. Only what matters from 2000 on is kept:
the kind of local time in force at 2000-01-01, the explicit changes after it, and the zone's yearly rule (the
zone file's closing POSIX rule), which takes over after the last explicit change. Trailing explicit changes that
the yearly rule reproduces are dropped, so most zones carry only a handful of changes.

Usage: tzgen.py [--zoneinfo /usr/share/zoneinfo] [--cities cities.txt] --out utz_table.cpp
"""

import argparse
import os
import re
import struct
import sys

START_2000 = 946684800
END_CHECK_YEAR = 2300  # explicit changes and the yearly rule are compared up to here


class GenError(Exception):
    pass


# ----------------------------------------------------------------------------------------------------------------
# Calendar (proleptic Gregorian), the same arithmetic the C side uses

def days_from_civil(y, m, d):
    y -= m <= 2
    era = y // 400
    yoe = y - era * 400
    doy = (153 * (m + (-3 if m > 2 else 9)) + 2) // 5 + d - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    return era * 146097 + doe - 719468


def civil_from_days(z):
    z += 719468
    era = z // 146097
    doe = z - era * 146097
    yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
    y = yoe + era * 400
    doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
    mp = (5 * doy + 2) // 153
    d = doy - (153 * mp + 2) // 5 + 1
    m = mp + (3 if mp < 10 else -9)
    return y + (m <= 2), m, d


def is_leap(y):
    return y % 4 == 0 and (y % 100 != 0 or y % 400 == 0)


def days_in_month(y, m):
    if m == 2:
        return 29 if is_leap(y) else 28
    return 30 if m in (4, 6, 9, 11) else 31


# ----------------------------------------------------------------------------------------------------------------
# TZif reader

def read_tzif(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"TZif":
        raise GenError(f"{path}: not a compiled zone file")
    if data[4] < ord("2"):
        raise GenError(f"{path}: version 1 file has no yearly rule")

    def counts(off):
        return struct.unpack(">6l", data[off + 20:off + 44])

    isut, isstd, leap, timecnt, typecnt, charcnt = counts(0)
    off = 44 + timecnt * 5 + typecnt * 6 + charcnt + leap * 8 + isstd + isut
    isut, isstd, leap, timecnt, typecnt, charcnt = counts(off)
    if leap:
        raise GenError(f"{path}: zone files with leap seconds are not supported")
    off += 44
    times = struct.unpack(f">{timecnt}q", data[off:off + 8 * timecnt])
    off += 8 * timecnt
    indexes = data[off:off + timecnt]
    off += timecnt
    raw_types = [struct.unpack(">lBB", data[off + 6 * i:off + 6 * i + 6]) for i in range(typecnt)]
    off += 6 * typecnt
    chars = data[off:off + charcnt]
    off += charcnt + isstd + isut
    footer = data[off:].strip(b"\n").decode("ascii")

    def abbr(i):
        return chars[i:chars.index(b"\0", i)].decode("ascii")

    types = [(utoff, bool(isdst), abbr(ai)) for utoff, isdst, ai in raw_types]
    return [(t, types[i]) for t, i in zip(times, indexes)], types[0], footer


# ----------------------------------------------------------------------------------------------------------------
# POSIX TZ rule (the zone file's footer)

class Rule:
    """std/dst are (utoff seconds, is_dst, abbr); start/end are (month, week, weekday, seconds)."""

    def __init__(self, std, dst=None, start=None, end=None):
        self.std, self.dst, self.start, self.end = std, dst, start, end

    def _day_utc(self, year, day, utoff):
        month, week, weekday, at = day
        first = days_from_civil(year, month, 1)
        first_weekday = (first + 4) % 7  # 1970-01-01 was a Thursday; 0 is Sunday
        dom = 1 + (weekday - first_weekday + 7) % 7 + 7 * (week - 1)
        while dom > days_in_month(year, month):
            dom -= 7
        return (first + dom - 1) * 86400 + at - utoff

    def changes(self, year):
        """(utc, state) of the year's two changes."""
        return [(self._day_utc(year, self.start, self.std[0]), self.dst),
                (self._day_utc(year, self.end, self.dst[0]), self.std)]

    def state(self, t):
        if self.dst is None:
            return self.std
        year = civil_from_days((t + self.std[0]) // 86400)[0]
        best = None
        for y in (year - 1, year, year + 1):
            for at, st in self.changes(y):
                if at <= t and (best is None or at > best[0]):
                    best = (at, st)
        return best[1] if best else self.std


def parse_posix(text):
    pos = 0

    def name():
        nonlocal pos
        if text[pos] == "<":
            end = text.index(">", pos)
            value = text[pos + 1:end]
            pos = end + 1
            return value
        m = re.match(r"[A-Za-z]{3,}", text[pos:])
        if not m:
            raise GenError(f"bad zone name in rule {text!r}")
        pos += m.end()
        return m.group(0)

    def hms(signed=True):
        nonlocal pos
        m = re.match(r"([+-]?)(\d{1,3})(?::(\d{2}))?(?::(\d{2}))?", text[pos:])
        if not m:
            raise GenError(f"bad time in rule {text!r}")
        pos += m.end()
        value = int(m.group(2)) * 3600 + int(m.group(3) or 0) * 60 + int(m.group(4) or 0)
        return -value if m.group(1) == "-" else value

    def day():
        nonlocal pos
        m = re.match(r"M(\d{1,2})\.(\d)\.(\d)", text[pos:])
        if not m:
            raise GenError(f"only month-week-day changes are supported: {text!r}")
        pos += m.end()
        at = 7200
        if pos < len(text) and text[pos] == "/":
            pos += 1
            at = hms()
        return int(m.group(1)), int(m.group(2)), int(m.group(3)), at

    std_name = name()
    std_off = -hms()  # POSIX counts west as positive
    std = (std_off, False, std_name)
    if pos == len(text):
        return Rule(std)
    dst_name = name()
    dst_off = std_off + 3600
    if pos < len(text) and text[pos] != ",":
        dst_off = -hms()
    if pos == len(text) or text[pos] != ",":
        raise GenError(f"daylight saving without change days: {text!r}")
    pos += 1
    start = day()
    if text[pos] != ",":
        raise GenError(f"bad rule {text!r}")
    pos += 1
    end = day()
    if pos != len(text):
        raise GenError(f"trailing text in rule {text!r}")
    return Rule(std, (dst_off, True, dst_name), start, end)


# ----------------------------------------------------------------------------------------------------------------
# Text form: release, links and each zone's current abbreviation format

def read_zi(path):
    release = None
    links = {}
    formats = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("# version "):
                release = line.split()[2]
            if line.startswith("#") or not line.strip():
                continue
            fields = line.split()
            if fields[0] == "Z":
                current = fields[1]
                formats[current] = fields[4]
            elif fields[0] == "L":
                links[fields[2]] = fields[1]
                current = None
            elif fields[0] == "R":
                current = None
            elif current is not None:
                formats[current] = fields[2]  # continuation line: STDOFF RULES FORMAT [UNTIL]
    if release is None:
        raise GenError(f"{path}: no release line")
    return release, links, formats


def resolve(zone, links):
    seen = set()
    while zone in links:
        if zone in seen:
            raise GenError(f"link loop at {zone}")
        seen.add(zone)
        zone = links[zone]
    return zone


# ----------------------------------------------------------------------------------------------------------------
# Compiling one zone

def compile_zone(zoneinfo, zone_id, fmt):
    transitions, first_type, footer = read_tzif(os.path.join(zoneinfo, zone_id))
    rule = parse_posix(footer)

    initial = first_type
    later = []
    for t, st in transitions:
        if t <= START_2000:
            initial = st
        else:
            later.append((t, st))
    # Changes that change nothing (renamed rules) carry no information.
    kept = []
    state = initial
    for t, st in later:
        if st != state:
            kept.append((t, st))
            state = st

    def rule_changes(after, upto):
        out = []
        year = civil_from_days(after // 86400)[0] - 1
        last_year = civil_from_days(upto // 86400)[0] + 1
        if rule.dst is None:
            return out
        for y in range(year, last_year + 1):
            for at, st in rule.changes(y):
                if after < at <= upto:
                    out.append((at, st))
        return sorted(out)

    def rule_takes_over(k):
        """True when the yearly rule reproduces everything from explicit change k on."""
        start = kept[k - 1][0] if k > 0 else START_2000
        start_state = kept[k - 1][1] if k > 0 else initial
        if rule.state(start) != start_state:
            return False
        upto = kept[-1][0] if kept else START_2000
        expected = [(t, st) for t, st in kept[k:]]
        produced = [(t, st) for t, st in rule_changes(start, upto)]
        return expected == produced

    kept_all = list(kept)
    cut = len(kept)
    if not rule_takes_over(cut):
        raise GenError(f"{zone_id}: yearly rule does not continue the last explicit change")
    while cut > 0 and rule_takes_over(cut - 1):
        cut -= 1
    kept = kept[:cut]

    for t, _ in kept:
        if not 0 <= t < 2**32:
            raise GenError(f"{zone_id}: change at {t} does not fit 32 bits")
    for _, st in kept + [(0, initial), (0, rule.std)] + ([(0, rule.dst)] if rule.dst else []):
        if st[0] % 60:
            raise GenError(f"{zone_id}: offset {st[0]} s is not whole minutes")

    states = []

    def type_index(st):
        if st not in states:
            states.append(st)
        return states.index(st)

    initial_index = type_index(initial)
    change_indexes = [(t, type_index(st)) for t, st in kept]
    std_index = type_index(rule.std)
    dst_index = type_index(rule.dst) if rule.dst else std_index

    formatter, letters = abbreviation_form(fmt, [st[2] for st in states])
    return {
        "formatter": formatter,
        "types": [(st[0] // 60, st[1], letters[i]) for i, st in enumerate(states)],
        "initial": initial_index,
        "changes": change_indexes,
        "std": std_index,
        "dst": dst_index,
        "start": rule.start,
        "end": rule.end,
        "std_offset": rule.std[0] // 60,
    }, rule, (initial, kept_all)


def abbreviation_form(fmt, abbrs):
    """The zone's formatter (at most one %s) and, per abbreviation, the text that goes in place of %s."""
    if "%s" in fmt and "/" not in fmt:
        prefix, suffix = fmt.split("%s", 1)
        if all(a.startswith(prefix) and a.endswith(suffix) and len(a) >= len(prefix) + len(suffix)
               for a in abbrs):
            return fmt, [a[len(prefix):len(a) - len(suffix)] for a in abbrs]
    elif "%" not in fmt and "/" not in fmt and all(a == fmt for a in abbrs):
        return fmt, ["" for _ in abbrs]
    if len(set(abbrs)) == 1:
        return abbrs[0], [""]
    # Slash pairs, numeric (%z) formats and zones whose format changed since 2000: the whole text is the letter.
    return "%s", list(abbrs)


def verify(zone_id, data, rule, explicit):
    """Evaluates the compiled form the way the C side does and compares it with the zone file's own answer."""
    initial, kept_all = explicit

    def compiled(t):
        changes = data["changes"]
        types = data["types"]
        if changes and t < changes[0][0]:
            return types[data["initial"]]
        if not changes or t >= changes[-1][0]:
            st = rule.state(t)
            return (st[0] // 60, st[1], None)
        i = max(j for j, (at, _) in enumerate(changes) if at <= t)
        return types[changes[i][1]]

    def reference(t):
        state = initial
        for at, st in kept_all:
            if at <= t:
                state = st
        if not kept_all or t >= kept_all[-1][0]:
            state = rule.state(t)
        return (state[0] // 60, state[1])

    probes = [at + d for at, _ in kept_all for d in (-1, 0)]
    for y in range(2000, END_CHECK_YEAR, 7):
        probes.append((days_from_civil(y, 1, 15)) * 86400)
        probes.append((days_from_civil(y, 7, 15)) * 86400)
    for t in probes:
        if t < START_2000:
            continue
        got = compiled(t)
        if (got[0], got[1]) != reference(t):
            raise GenError(f"{zone_id}: compiled form differs at {t}")


# ----------------------------------------------------------------------------------------------------------------
# Output

def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def ident(zone_id):
    return re.sub(r"[^A-Za-z0-9]", "_", zone_id)


def emit(out, release, cities, compiled):
    lines = [
        f"// Zone table compiled by tools/tzgen/tzgen.py from tz database release {release}.",
        "// Do not edit: run the generator again (see docs/architecture.md, \"Dates and time zones\").",
        "",
        '#include "utz_table.h"',
        "",
        "namespace {",
        "",
    ]
    emitted = {}
    for _, zone_id, key in cities:
        if key in emitted:
            continue
        data = compiled[key]
        name = ident(zone_id)
        emitted[key] = name
        lines.append(f"// {zone_id}")
        lines.append(f"const utz_type_t {name}_types[] = {{")
        for offset, is_dst, letters in data["types"]:
            lines.append(f"    {{{offset}, {int(is_dst)}, {c_string(letters)}}},")
        lines.append("};")
        if data["changes"]:
            lines.append(f"const uint32_t {name}_times[] = {{")
            times = [str(t) for t, _ in data["changes"]]
            for i in range(0, len(times), 8):
                lines.append("    " + ", ".join(times[i:i + 8]) + ",")
            lines.append("};")
            idx = ", ".join(str(i) for _, i in data["changes"])
            lines.append(f"const uint8_t {name}_kinds[] = {{{idx}}};")
        times = f"{name}_times" if data["changes"] else "nullptr"
        kinds = f"{name}_kinds" if data["changes"] else "nullptr"

        def day(d):
            if d is None:
                return "{0, 0, 0, 0}"
            return "{%d, %d, %d, %d}" % d

        lines.append(f"const utz_rules_t {name}_rules = {{")
        lines.append(f"    {times}, {kinds}, {len(data['changes'])},")
        lines.append(f"    {data['initial']}, {data['std']}, {data['dst']},")
        lines.append(f"    {day(data['start'])}, {day(data['end'])},")
        lines.append(f"    {name}_types,")
        lines.append("};")
        lines.append("")
    lines.append("} // namespace")
    lines.append("")
    lines.append(f"const char utz_table_release[] = {c_string(release)};")
    lines.append("")
    lines.append("const utz_zone_t utz_table_zones[] = {")
    for city, zone_id, key in cities:
        data = compiled[key]
        hours, minutes = divmod(data["std_offset"], 60)
        lines.append(f"    {{{c_string(city)}, {{{minutes}, {hours}}}, &{emitted[key]}_rules, "
                     f"{c_string(data['formatter'])}, {c_string(zone_id)}}},")
    lines.append("};")
    lines.append("")
    lines.append("const size_t utz_table_zone_count = sizeof(utz_table_zones) / sizeof(utz_table_zones[0]);")
    lines.append("")
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return len(emitted)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--zoneinfo", default="/usr/share/zoneinfo")
    ap.add_argument("--cities", default=os.path.join(here, "cities.txt"))
    ap.add_argument("--out", required=True)
    args = ap.parse_args()

    release, links, formats = read_zi(os.path.join(args.zoneinfo, "tzdata.zi"))
    cities = []
    with open(args.cities, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            city, zone_id = line.split("|")
            cities.append((city, zone_id))

    compiled = {}
    by_zone = {}
    keyed = []
    for city, zone_id in cities:
        if zone_id not in by_zone:
            target = resolve(zone_id, links)
            if target not in formats:
                raise GenError(f"{zone_id}: not a zone of release {release}")
            data, rule, explicit = compile_zone(args.zoneinfo, zone_id, formats[target])
            verify(zone_id, data, rule, explicit)
            key = repr(sorted((k, v) for k, v in data.items()))
            compiled.setdefault(key, data)
            by_zone[zone_id] = key
        keyed.append((city, zone_id, by_zone[zone_id]))

    count = emit(args.out, release, keyed, compiled)
    print(f"tzgen: release {release}, {len(cities)} names over {count} zones -> {args.out}")


if __name__ == "__main__":
    try:
        main()
    except GenError as e:
        print(f"tzgen: {e}", file=sys.stderr)
        sys.exit(1)
