#!/usr/bin/env python3
"""The Windows saver under Wine against the Linux saver, side by side in one run.

Run under an X server of 1280x720 (tools/bench.sh starts Xvfb). Each round runs
build/bin/lunmere /s and build-win/bin/Lunmere.scr /s (Direct3D 9 through Wine's wined3d on
the same GL driver) in turn. Frames: the Linux saver's presents are counted by the preloaded
swap counter; the Windows saver's by Wine's own present trace (WINEDEBUG=fps, one line a
second and a half with the rate since the last). CPU: the saver's process (all threads) plus the X
server, and under Wine the wineserver too, over a steady window after a warm-up.
"""
import os, re, signal, struct, subprocess, sys, tempfile, time, statistics

linux_build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
win_build = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build-win")
rounds = int(os.environ.get("BENCH_ROUNDS", "2"))
warm_s = float(os.environ.get("BENCH_WARMUP", "5"))
measure_s = float(os.environ.get("BENCH_SECONDS", "10"))
tick = os.sysconf("SC_CLK_TCK")
counter = os.path.join(linux_build, "bench", "libswap_counter.so")
prefix = subprocess.run(["bash", "tests/windows/wine_prefix.sh"], capture_output=True,
                        text=True, check=True).stdout.strip()


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / tick
    except OSError:
        return 0.0


def pids_of(name):
    out = subprocess.run(["pgrep", "-x", name], capture_output=True, text=True).stdout.split()
    return [int(p) for p in out]


def xserver_pids():
    display = os.environ.get("DISPLAY", "")
    out = subprocess.run(["pgrep", "-f", f"Xvfb {display}( |$)"], capture_output=True, text=True)
    return [int(p) for p in out.stdout.split()[:1]]


def cpu_of(pids):
    return sum(cpu_seconds(p) for p in pids)


def linux_frames(log):
    try:
        with open(log, "rb") as f:
            data = f.read(24)
        return struct.unpack("QQQ", data)[0] if len(data) == 24 else 0
    except OSError:
        return 0


def wine_frames(trace):
    # Frames so far: each trace line gives the rate since the line before it (about every
    # 1.5 s) and, with +timestamp, its time; the first line only starts the count.
    try:
        with open(trace, errors="replace") as f:
            text = f.read()
    except OSError:
        return 0.0
    lines = re.findall(r"^([0-9.]+):[0-9a-f]+:trace:fps:wined3d_cs_exec_present \S+ @ approx ([0-9.]+)fps",
                       text, re.M)
    frames, previous = 0.0, None
    for stamp, rate in lines:
        if previous is not None:
            frames += float(rate) * (float(stamp) - previous)
        previous = float(stamp)
    return frames if lines else 0.0


def measure(name, argv, env, frames_of, extra_pids):
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=env.pop("_stderr"))
    deadline = time.time() + 120
    while frames_of() <= 0 and time.time() < deadline:
        time.sleep(0.2)
    time.sleep(warm_s)
    pids = [proc.pid] + xserver_pids() + extra_pids()
    f0, c0, t0 = frames_of(), cpu_of(pids), time.time()
    time.sleep(measure_s)
    f1, c1, t1 = frames_of(), cpu_of(pids), time.time()
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    frames = max(f1 - f0, 1e-9)
    return name, frames / (t1 - t0), (c1 - c0) * 1000 / frames


def run_linux():
    log = tempfile.mktemp(prefix="swaplog-")
    env = dict(os.environ, LD_PRELOAD=counter, LUNMERE_SWAP_LOG=log, _stderr=subprocess.DEVNULL)
    return measure("linux", [os.path.join(linux_build, "bin", "lunmere"), "/s"], env,
                   lambda: linux_frames(log), lambda: [])


def run_wine():
    trace = tempfile.mktemp(prefix="winefps-")
    out = open(trace, "w")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="+timestamp,fps",
               WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml=", _stderr=out)
    result = measure("wine", ["wine", os.path.join(win_build, "bin", "Lunmere.scr"), "/s"], env,
                     lambda: wine_frames(trace), lambda: pids_of("wineserver"))
    subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix))
    return result


results = {"linux": [], "wine": []}
for _ in range(rounds):
    for run in (run_linux, run_wine):
        name, fps, cpu = run()
        results[name].append((fps, cpu))
        print(f"{name:6s} {fps:6.2f} frames/s {cpu:8.1f} CPU ms/frame", flush=True)
med = {k: (statistics.median(f for f, _ in v), statistics.median(c for _, c in v)) for k, v in results.items()}
for k, (f, c) in med.items():
    print(f"median {k:6s} {f:6.2f} frames/s {c:8.1f} CPU ms/frame")
print(f"wine / linux: frames/s {med['wine'][0] / med['linux'][0]:.3f}, "
      f"CPU per frame {med['wine'][1] / med['linux'][1]:.3f}")
