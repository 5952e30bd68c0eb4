#!/usr/bin/env python3
"""Prints one table of the benchmarks' figures from their JSON reports: figure, ours, reference, ratio, goal.

Usage: bench_table.py DIR, where DIR holds one NAME.json per benchmark program (scripts/bench.sh writes them).
A figure reads a run's real time or one of its counters; when a run was repeated, its median is used. Runs that
no figure names still get a line of their own, so every benchmark shows in the table.
"""
import json
import math
import os
import re
import sys

# (program, run name pattern, field). The field "time" is the run's real time in the figure's unit; any other
# field is a counter of the run. A pattern's groups (\1) may be used in the figure's name and in its reference.
# A reference may list several run names: the first one present is used. ("value", number) is a fixed figure.
# A goal is checked on the ratio or on our own figure: ("ratio", "<=", 1.3), ("ours", ">=", 600).
FIGURES = [
    {"figure": "kernel queue round trip", "unit": "us",
     "ours": ("bench_kernel", r"BM_QueueRoundTrip", "time"),
     "ref": ("bench_kernel", ["BM_HostFutexPingPong", "BM_HostCondvarPingPong"], "time"),
     "goal": ("ratio", "<=", 1.3)},
    {"figure": "kernel notify round trip", "unit": "us",
     "ours": ("bench_kernel", r"BM_NotifyRoundTrip", "time"),
     "ref": ("bench_kernel", ["BM_HostFutexPingPong", "BM_HostCondvarPingPong"], "time"),
     "goal": ("ratio", "<=", 1.3)},
    {"figure": "event loop wake round trip", "unit": "us",
     "ours": ("bench_core_event_loop", r"BM_LoopWakeRoundTrip", "time"),
     "ref": ("bench_kernel", ["BM_QueueRoundTrip"], "time")},
    {"figure": "message queue ping-pong", "unit": "us",
     "ours": ("bench_core_sync", r"BM_MessageQueuePingPong", "time"),
     "ref": ("bench_kernel", ["BM_QueueRoundTrip"], "time")},
    {"figure": r"printf \1", "unit": "ns",
     "ours": ("bench_printf", r"BM_Ours_(\w+)", "time"),
     "ref": ("bench_printf", [r"BM_Libc_\1"], "time")},
    {"figure": r"heap malloc/free pair \1 B", "unit": "ns",
     "ours": ("bench_core_heap", r"BM_FirmwareHeapPair/(\d+)", "time"),
     "ref": ("bench_core_heap", [r"BM_LibcHeapPair/\1"], "time")},
    {"figure": "interrupt through its slot", "unit": "ns",
     "ours": ("bench_hal_interrupt", r"BM_SlotDispatch", "time"),
     "ref": ("bench_hal_interrupt", ["BM_BareVector"], "time")},
    {"figure": r"crc32 \1 B", "unit": "ns",
     "ours": ("bench_toolbox", r"BM_Crc32Toolbox/(\d+)", "time"),
     "ref": ("bench_toolbox", [r"BM_Crc32Zlib/\1"], "time")},
    {"figure": "intercom payload, nominal baud", "unit": "MB/s",
     "ours": ("bench_intercom", r"BM_IntercomFullFrameStream/\d+", "payload_MBps"),
     "ref": ("bench_intercom", [r"BM_IntercomFullFrameStream/\d+"], "format_at_nominal_MBps")},
    {"figure": "intercom payload, port's real baud", "unit": "MB/s",
     "ours": ("bench_intercom", r"BM_IntercomFullFrameStream/\d+", "payload_MBps"),
     "ref": ("bench_intercom", [r"BM_IntercomFullFrameStream/\d+"], "format_at_port_MBps")},
    {"figure": "tar unpack 10 MiB gzip, host time", "unit": "ms",
     "ours": ("bench_tar", r"BM_TarUnpackGzip10MiB", "time"),
     "ref": ("bench_tar", ["BM_TarUnpackGzip10MiB"], "host_tar_xzf_ms")},
    {"figure": "storage write (simulated)", "unit": "MB/s",
     "ours": ("bench_storage", r"BM_StorageWriteRead1MiB", "sim_write_MBps"),
     "ref": ("bench_storage", ["BM_StorageWriteRead1MiB"], "bus_MBps")},
    {"figure": "storage read (simulated)", "unit": "MB/s",
     "ours": ("bench_storage", r"BM_StorageWriteRead1MiB", "sim_read_MBps"),
     "ref": ("bench_storage", ["BM_StorageWriteRead1MiB"], "bus_MBps")},
    {"figure": "storage write+read host time per MiB", "unit": "ms",
     "ours": ("bench_storage", r"BM_StorageWriteRead1MiB", "host_ms_per_MiB"),
     "ref": ("bench_storage", ["BM_StorageWriteRead1MiB"], "host_files_ms_per_MiB")},
    {"figure": "back frame of wrapped 9 px text", "unit": "/s",
     "ours": ("bench_text", r"BM_BackFrameWrappedText", "fps"),
     "ref": ("bench_text", ["BM_MemcpyBackBuffer"], "fps"), "goal": ("ours", ">=", 2000)},
    {"figure": "front frame encoded for the LED chain", "unit": "us",
     "ours": ("bench_front_display", r"BM_FrontEncodeFrame", "time"),
     "ref": ("bench_front_display", ["BM_FrontMemcpyStream"], "time"), "goal": ("ours", "<=", 10)},
    {"figure": "GET /api/version keep-alive", "unit": "/s",
     "ours": ("bench_web_server", r"BM_WebServerThroughForwardedPort", "version_req_per_s"),
     "ref": ("bench_web_server", ["BM_WebServerThroughForwardedPort"], "host_version_req_per_s")},
    {"figure": "1 MiB static file", "unit": "MB/s",
     "ours": ("bench_web_server", r"BM_WebServerThroughForwardedPort", "static_MBps"),
     "ref": ("bench_web_server", ["BM_WebServerThroughForwardedPort"], "host_static_MBps")},
    {"figure": "iperf 1 stream", "unit": "Mbit/s",
     "ours": ("bench_usb_network", r"BM_IperfTcpThroughForwardedPort", "one_stream_Mbit/s"),
     "ref": ("value", 600), "goal": ("ours", ">=", 600)},
    {"figure": "iperf 4 streams against 1", "unit": "Mbit/s",
     "ours": ("bench_usb_network", r"BM_IperfTcpThroughForwardedPort", "four_streams_Mbit/s"),
     "ref": ("bench_usb_network", ["BM_IperfTcpThroughForwardedPort"], "one_stream_Mbit/s"),
     "goal": ("ratio", ">=", 1.0)},
    {"figure": "iperf 4 streams, slowest against fastest", "unit": "",
     "ours": ("bench_usb_network", r"BM_IperfTcpThroughForwardedPort", "four_slowest_of_fastest"),
     "ref": ("value", 1), "goal": ("ours", ">=", 0.75)},
    {"figure": "iperf 1 stream over Wi-Fi against USB", "unit": "Mbit/s",
     "ours": ("bench_wifi_network", r"BM_IperfTcpOverWifi", "wifi_Mbit/s"),
     "ref": ("bench_wifi_network", ["BM_IperfTcpOverWifi"], "usb_Mbit/s")},
    {"figure": "idle device in virtual time, animated start screen", "unit": "x real time",
     "ours": ("bench_idle", r"BM_IdleDeviceInVirtualTime", "times_real_time"),
     "ref": ("value", 20000), "goal": ("ours", ">=", 20000)},
    {"figure": "idle device in virtual time, still screen", "unit": "x real time",
     "ours": ("bench_idle", r"BM_IdleDeviceStillScreenInVirtualTime", "times_real_time"),
     "ref": ("value", 20000), "goal": ("ours", ">=", 20000)},
    {"figure": "72x16 animation frame decoded", "unit": "/s",
     "ours": ("bench_anim_file", r"BM_AnimFrame72x16", "fps"),
     "ref": ("bench_anim_file", ["BM_MemcpyFrontFrame32"], "fps"), "goal": ("ours", ">=", 5000)},
    {"figure": "boot to Startup complete, wall (existing state folder)", "unit": "ms",
     "ours": ("bench_boot", r"BM_BootToStartupComplete", "boot_wall_ms"),
     "ref": ("bench_boot", ["BM_BootToStartupComplete"], "start_wall_ms"), "goal": ("ours", "<=", 5)},
    {"figure": "boot to Startup complete, CPU", "unit": "ms",
     "ours": ("bench_boot", r"BM_BootToStartupComplete", "boot_cpu_ms"),
     "ref": ("bench_boot", ["BM_BootToStartupComplete"], "start_cpu_ms")},
    {"figure": "kernel futex ping-pong (host floor)", "unit": "us",
     "ours": ("bench_kernel", r"BM_HostFutexPingPong", "time"),
     "ref": ("bench_kernel", ["BM_HostCondvarPingPong"], "time")},
    {"figure": r"event loop \1", "unit": "us",
     "ours": ("bench_core_event_loop", r"BM_Loop(DispatchReadyObject|TimerRestart|TimerInsertAmongOthers/\d+|PendCallback)",
              "time"),
     "ref": ("bench_kernel", ["BM_QueueRoundTrip"], "time")},
    {"figure": r"\1", "unit": "us",
     "ours": ("bench_core_sync", r"BM_(ApiLockCall|ThreadFlagsPingPong)", "time"),
     "ref": ("bench_kernel", ["BM_QueueRoundTrip"], "time")},
    {"figure": r"heap \1", "unit": "ns",
     "ours": ("bench_core_heap", r"BM_FirmwareHeap(Fragmented/\d+|Churn)", "time"),
     "ref": ("bench_core_heap", [r"BM_LibcHeap\1"], "time")},
    {"figure": r"FAT layer \1", "unit": "us",
     "ours": ("bench_fatfs", r"BM_(WriteThenRead1MiB|ListFolder/\d+)", "time"),
     "ref": ("bench_fatfs", [r"BM_Host\1"], "time")},
    {"figure": r"FAT layer stat in a folder of \1 (exact case \2)", "unit": "us",
     "ours": ("bench_fatfs", r"BM_StatInFolder/(\d+)/(\d)", "time"),
     "ref": ("bench_fatfs", [r"BM_HostStatInFolder/\1"], "time")},
    {"figure": r"heatshrink decode 1 MiB, window/lookahead \1", "unit": "ms",
     "ours": ("bench_heatshrink", r"BM_HeatshrinkDecode/(\d+/\d+)", "time"),
     "ref": ("bench_heatshrink", ["BM_CopyDecoded"], "time")},
    {"figure": r"rle \1 \2 B", "unit": "ns",
     "ours": ("bench_toolbox", r"BM_Rle(Compress|Decompress)/(\d+)/\d+", "time"),
     "ref": ("bench_toolbox", [r"BM_MemcpyFrame/\2"], "time")},
    {"figure": r"gfx back \1", "unit": "us",
     "ours": ("bench_gfx", r"BM_Back(FrameRectStyles|OpaqueFill)", "time"),
     "ref": ("bench_gfx", ["BM_Memcpy/12800"], "time")},
    {"figure": r"gfx front \1", "unit": "us",
     "ours": ("bench_gfx", r"BM_Front(FrameBlendModes|OpaqueFill)", "time"),
     "ref": ("bench_gfx", ["BM_Memcpy/3456"], "time")},
    {"figure": r"memset \1 B", "unit": "ns",
     "ours": ("bench_gfx", r"BM_Memset/(\d+)", "time"),
     "ref": ("bench_gfx", [r"BM_Memcpy/\1"], "time")},
    {"figure": "menu of 50 rows stepped a row a frame", "unit": "/s",
     "ours": ("bench_menu", r"BM_MenuStepBack", "frames/s"),
     "ref": ("bench_text", ["BM_MemcpyBackBuffer"], "fps")},
    {"figure": "JS context made and freed (js102: empty script)", "unit": "ms",
     "ours": ("bench_js_engine", r"BM_JsContextCreateFree", "time"),
     "ref": ("bench_js_engine", ["BM_JsContextCreateFree"], "js102_empty_script_ms")},
    {"figure": "JS context memory at creation", "unit": "KiB",
     "ours": ("bench_js_engine", r"BM_JsContextBaseMemory", "ours_KiB"),
     "ref": ("bench_js_engine", ["BM_JsContextBaseMemory"], "js102_KiB")},
    {"figure": "JS compute loop, interpreter only", "unit": "ms",
     "ours": ("bench_js_engine", r"BM_JsComputeLoop", "time"),
     "ref": ("bench_js_engine", ["BM_JsComputeLoop"], "js102_ms")},
    {"figure": "datetime parse timestamp", "unit": "ns",
     "ours": ("bench_datetime", r"BM_parse_timestamp", "time"),
     "ref": ("bench_datetime", ["BM_HostParseTimestamp"], "time")},
    {"figure": "datetime format timestamp", "unit": "ns",
     "ours": ("bench_datetime", r"BM_format_timestamp", "time"),
     "ref": ("bench_datetime", ["BM_HostFormatTimestamp"], "time")},
    {"figure": r"zone offset \1", "unit": "ns",
     "ours": ("bench_datetime", r"BM_zone_offset/(\d)", "time"),
     "ref": ("bench_datetime", [r"BM_HostZoneOffset/\1"], "time")},
    {"figure": "zone looked up by name", "unit": "ns",
     "ours": ("bench_datetime", r"BM_lookup_last_name", "time"),
     "ref": ("bench_datetime", ["BM_HostLoadZoneByName"], "time")},
    {"figure": "zone list compiled (against one offset)", "unit": "ns",
     "ours": ("bench_datetime", r"BM_compile_zone_list", "time"),
     "ref": ("bench_datetime", ["BM_zone_offset/1"], "time")},
]

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

# How a run was measured is not part of what it measures: "BM_X/200/iterations:1/real_time" is "BM_X/200".
MODIFIERS = re.compile(r"/(?:real_time|manual_time|process_time|iterations:\d+|repeats:\d+|threads:\d+|"
                       r"min_time:[^/]+|min_warmup_time:[^/]+)")


def load(folder):
    """{program: {run name: run}}, the median aggregate standing for a repeated run."""
    programs = {}
    for entry in sorted(os.listdir(folder)):
        if not entry.endswith(".json"):
            continue
        try:
            with open(os.path.join(folder, entry)) as f:
                report = json.load(f)
        except (OSError, ValueError):
            continue
        runs = {}
        for run in report.get("benchmarks", []):
            name = MODIFIERS.sub("", run.get("run_name", run["name"]))
            if run.get("run_type") == "aggregate":
                if run.get("aggregate_name") == "median":
                    runs[name] = run
            elif name not in runs or runs[name].get("run_type") != "aggregate":
                runs[name] = run  # with repetitions but no median, the last repetition stands
        programs[entry[:-5]] = runs
    return programs


def value(run, field, unit):
    if run is None or run.get("error_occurred"):
        return None
    if field == "time":
        return run["real_time"] * TO_NS[run.get("time_unit", "ns")] / TO_NS.get(unit, 1.0)
    found = run.get(field)
    return float(found) if isinstance(found, (int, float)) else None


def expand(template, match, escape=False):
    """The template with \\1.. replaced by the match's groups (escaped when the template is a pattern)."""
    def group(m):
        text = match.group(int(m.group(1))) or ""
        return re.escape(text) if escape else text
    return re.sub(r"\\(\d)", group, template) if match else template


def rows(programs):
    used = set()
    out = []
    for entry in FIGURES:
        program, pattern, field = entry["ours"]
        runs = programs.get(program, {})
        matches = [(name, re.fullmatch(pattern, name)) for name in runs]
        matches = [(name, m) for name, m in matches if m]
        if not matches:
            out.append((entry["figure"].replace("\\1", "*"), None, None, entry, "missing"))
            continue
        for name, match in matches:
            used.add((program, name))
            ours = value(runs[name], field, entry["unit"])
            ref = None
            if entry["ref"][0] == "value":
                ref = float(entry["ref"][1])
            else:
                ref_program, candidates, ref_field = entry["ref"]
                ref_runs = programs.get(ref_program, {})
                for candidate in candidates:
                    wanted = expand(candidate, match, escape=True)
                    hit = next((n for n in ref_runs if re.fullmatch(wanted, n)), None)
                    if hit is not None:
                        used.add((ref_program, hit))
                        ref = value(ref_runs[hit], ref_field, entry["unit"])
                        break
            note = "error" if runs[name].get("error_occurred") else "missing" if ours is None else ""
            out.append((expand(entry["figure"], match), ours, ref, entry, note))
    for program in sorted(programs):
        for name, run in programs[program].items():
            if (program, name) in used:
                continue
            unit = run.get("time_unit", "ns")
            ns = value(run, "time", "ns")
            for unit in ("ns", "us", "ms", "s"):
                if ns is None or ns < 1000 * TO_NS[unit] or unit == "s":
                    break
            plain = {"figure": f"{program} {name}", "unit": unit}
            out.append((plain["figure"], value(run, "time", unit), None, plain, ""))
    return out


def number(x):
    if x is None or math.isnan(x):
        return "-"
    if abs(x) >= 100:
        return f"{x:.0f}"
    if abs(x) >= 10:
        return f"{x:.1f}"
    return f"{x:.3g}"


def goal_text(entry, ours, ratio):
    goal = entry.get("goal")
    if goal is None:
        return "-"
    subject, op, limit = goal
    have = ratio if subject == "ratio" else ours
    met = have is not None and (have <= limit if op == "<=" else have >= limit)
    label = f"{subject} {op} {limit:g}"
    return f"{label} {'met' if met else 'MISSED'}"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    table = [("figure", "ours", "reference", "ratio", "goal")]
    for figure, ours, ref, entry, note in rows(load(sys.argv[1])):
        ratio = ours / ref if ours is not None and ref not in (None, 0) else None
        unit = entry["unit"]
        shown = note or f"{number(ours)} {unit}"
        ref_shown = "-" if ref is None else f"{number(ref)} {unit}"
        table.append((figure, shown, ref_shown, "-" if ratio is None else f"{ratio:.3f}" if ratio < 10 else f"{ratio:.1f}",
                      goal_text(entry, ours, ratio)))
    widths = [max(len(row[i]) for row in table) for i in range(5)]
    for i, row in enumerate(table):
        print("  ".join(cell.ljust(widths[c]) if c == 0 else cell.rjust(widths[c]) if c < 4 else cell
                        for c, cell in enumerate(row)).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))


if __name__ == "__main__":
    main()
