#!/usr/bin/env python3
"""Frame-path benchmark: the saver against a bare Irrlicht loop on the same scene, and
against an earlier build of itself.

Run under an X server of 1280x720 (tools/bench.sh starts Xvfb). All programs run in
alternation in the same run; each is preloaded with swap_counter.so, which counts the
presented frames. CPU is the program's own (all its threads, llvmpipe's included) plus the
X server's, sampled from /proc over a steady window after a warm-up.

    run_bench.py BUILD [BASELINE_BUILD]

With a baseline build (another checkout's build directory), its saver runs beside this
one, full screen and in a 152x112 preview, and the ratios of the two are printed. The
preview's host window is the end-to-end tests' stand-in (tests/e2e/parent_window.cpp).
"""
import os, signal, struct, subprocess, sys, tempfile, time, statistics

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
baseline = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
warm_s = float(os.environ.get("BENCH_WARMUP", "2"))
measure_s = float(os.environ.get("BENCH_SECONDS", "8"))
bin_dir = os.path.join(build, "bin")
data_dir = os.path.join(bin_dir, "Lunmere")
counter = os.path.join(build, "bench", "libswap_counter.so")
tick = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def xserver_pid():
    display = os.environ.get("DISPLAY", "")
    out = subprocess.run(["pgrep", "-f", f"Xvfb {display}( |$)"], capture_output=True, text=True)
    pids = out.stdout.split()
    return int(pids[0]) if pids else None


def read_log(path):
    try:
        with open(path, "rb") as f:
            data = f.read(24)
        if len(data) == 24:
            return struct.unpack("QQQ", data)
    except OSError:
        pass
    return (0, 0, 0)


def preview_host():
    """A 152x112 window to preview in (the display settings' preview area): (process, id)."""
    host = subprocess.Popen([os.path.join(build, "tests", "e2e", "e2e_parent_window"), "152", "112"],
                            stdout=subprocess.PIPE, text=True)
    return host, host.stdout.readline().strip()


def run_preview(name, saver_binary, env_extra):
    host, window = preview_host()
    try:
        return run_once(name, [saver_binary, "/p", window], env_extra)
    finally:
        host.kill()
        host.wait()


def run_once(name, argv, env_extra):
    log = tempfile.NamedTemporaryFile(prefix="swaplog-", delete=False).name
    os.unlink(log)
    env = dict(os.environ, LD_PRELOAD=counter, LUNMERE_SWAP_LOG=log, **env_extra)
    start_ns = time.time_ns()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 60
    while read_log(log)[0] == 0:
        if proc.poll() is not None or time.time() > deadline:
            proc.kill()
            raise SystemExit(f"{name}: no frame presented")
        time.sleep(0.005)
    first_ns = read_log(log)[1]
    time.sleep(warm_s)
    xpid = xserver_pid()
    c0, t0 = read_log(log)[0], time.monotonic()
    p0, x0 = cpu_seconds(proc.pid), cpu_seconds(xpid) if xpid else 0.0
    time.sleep(measure_s)
    c1, t1 = read_log(log)[0], time.monotonic()
    p1, x1 = cpu_seconds(proc.pid), cpu_seconds(xpid) if xpid else 0.0
    rss = peak_rss_kib(proc.pid)
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    os.unlink(log)
    frames = max(c1 - c0, 1)
    return {
        "startup_ms": (first_ns - start_ns) / 1e6,
        "fps": frames / (t1 - t0),
        "cpu_ms_per_frame": 1000 * ((p1 - p0) + (x1 - x0)) / frames,
        "peak_rss_mib": rss / 1024,
    }


def median(rows, key):
    return statistics.median(r[key] for r in rows)


def ratio(rows_a, rows_b, key):
    return median(rows_a, key) / median(rows_b, key)


def main():
    saver = [os.path.join(bin_dir, "lunmere"), "/s"]
    bare = [os.path.join(build, "bench", "bare_loop"), data_dir, str(int(warm_s + measure_s + 30))]
    runs = {"saver": [], "saver, no sound device": [], "bare loop": [],
            "bare loop, no multisampling": [], "saver preview 152x112": []}
    if baseline:
        runs["baseline saver"] = []
        runs["baseline preview 152x112"] = []
    base_saver = os.path.join(baseline, "bin", "lunmere") if baseline else None
    for _ in range(rounds):
        runs["saver"].append(run_once("saver", saver, {}))
        runs["saver, no sound device"].append(
            run_once("saver, no sound device", saver, {"ALSOFT_DRIVERS": "none"}))
        runs["bare loop"].append(run_once("bare loop", bare, {}))
        runs["bare loop, no multisampling"].append(
            run_once("bare loop, no multisampling", bare, {"BARE_ANTIALIAS": "1"}))
        runs["saver preview 152x112"].append(run_preview("saver preview", saver[0], {}))
        if baseline:
            runs["baseline saver"].append(run_once("baseline saver", [base_saver, "/s"], {}))
            runs["baseline preview 152x112"].append(
                run_preview("baseline preview", base_saver, {}))
    print(f"{'program':30} {'fps':>8} {'CPU ms/frame':>13} {'start ms':>9} {'peak MiB':>9}")
    for name, rows in runs.items():
        warm = rows[1:] or rows
        print(f"{name:30} {median(rows, 'fps'):8.1f} {median(rows, 'cpu_ms_per_frame'):13.2f} "
              f"{median(warm, 'startup_ms'):9.0f} {median(rows, 'peak_rss_mib'):9.1f}")
    s, b, n = runs["saver"], runs["bare loop"], runs["bare loop, no multisampling"]
    s_warm, b_warm = s[1:] or s, b[1:] or b
    print(f"saver / bare loop, CPU per frame: {ratio(s, b, 'cpu_ms_per_frame'):.3f}"
          f"  (target <= 1.03)")
    print(f"saver / bare loop, frames per second: {ratio(s, b, 'fps'):.3f}")
    print(f"multisampling x4 / none, CPU per frame: {ratio(b, n, 'cpu_ms_per_frame'):.3f}")
    print(f"saver start-up to first frame (warm, median): {median(s_warm, 'startup_ms'):.0f} ms"
          f"  (target < 300)")
    print(f"start to first frame, saver / bare loop: {ratio(s_warm, b_warm, 'startup_ms'):.3f}"
          f"  (target <= 1.05)")
    if baseline:
        p, bp, bs = runs["saver preview 152x112"], runs["baseline preview 152x112"], runs["baseline saver"]
        print(f"preview CPU per frame, this / baseline: {ratio(p, bp, 'cpu_ms_per_frame'):.3f}"
              f"  (target <= 0.5)")
        print(f"1280x720 frames per second, this / baseline: {ratio(s, bs, 'fps'):.3f}"
              f"  (target >= 1.25)")
        print(f"1280x720 CPU per frame, this / baseline: {ratio(s, bs, 'cpu_ms_per_frame'):.3f}")
    subprocess.run([bare[0], "--assets", data_dir])


main()
