#!/usr/bin/env python3
"""Runs tools/bench-table on made-up results and checks each kind of goal is judged right."""
import json
import os
import subprocess
import sys
import tempfile

root = sys.argv[1]
with tempfile.TemporaryDirectory() as tmp:
    def case(name, cpu, unit="ms", real=None, **counters):
        entry = {"name": name, "run_name": name, "run_type": "iteration", "cpu_time": cpu,
                 "real_time": real if real is not None else cpu, "time_unit": unit}
        entry.update(counters)
        return entry

    results = {"benchmarks": [
        case("Fast", 0.2),
        case("Slow", 3.0),
        case("Rate", 1.0, contributions_per_s=1.2e8),
        case("Memory", 1.0, peak_rss_bytes=1005.0 * 1024 * 1024),
        case("Frame/1/real_time", 100.0, real=400.0, rays_per_second=8e6),
        case("Frame/4/real_time", 100.0, real=110.0, rays_per_second=3e7),
        case("Bare/real_time", 50.0, rays_per_second=1e7),
        case("Broken", 1.0, error_occurred=True),
    ]}
    with open(os.path.join(tmp, "prog.json"), "w") as f:
        json.dump(results, f)
    goals = os.path.join(tmp, "goals.txt")
    with open(goals, "w") as f:
        f.write("# comment\n"
                "prog Fast time <0.25ms fast case\n"
                "prog Slow time <2ms slow case\n"
                "prog Rate counter:contributions_per_s >=150M rate case\n"
                "prog Memory counter:peak_rss_bytes <1000MB memory case\n"
                "prog Frame/4/real_time speedup:Frame/1/real_time >=3.2x speedup case\n"
                "prog Frame/1/real_time counter_ratio:rays_per_second:Bare/real_time >=0.7x ratio case\n"
                "prog Broken time <1s failed case\n"
                "other Missing time <1s missing program\n")
    out = subprocess.run([os.path.join(root, "tools", "bench-table"), tmp, goals],
                         capture_output=True, text=True, check=True).stdout
    print(out)
    rows = {line.split("  ")[0].strip(): line for line in out.splitlines()}
    expect = {
        "fast case": ("0.2 ms", "yes"),
        "slow case": ("3 ms", "NO"),
        "rate case": ("120 M", "NO"),
        # 1,005 MiB are 1,054 MB of 10^6 bytes: over a goal of 1 GB.
        "memory case": ("1,054 MB", "NO"),
        "speedup case": ("3.64 x", "yes"),  # wall times: 400 / 110
        "ratio case": ("0.8 x", "yes"),
        "failed case": ("not run", "-"),
        "missing program": ("not run", "-"),
    }
    failures = []
    for what, (figure, met) in expect.items():
        line = rows.get(what, "")
        cells = [c.strip() for c in line.split("  ") if c.strip()]
        if figure not in cells or met not in cells:
            failures.append(f"{what}: expected {figure!r} and {met!r} in {line!r}")
    if "3 of 8 goals met" not in out:
        failures.append("summary line wrong")
    if failures:
        sys.exit("\n".join(failures))
