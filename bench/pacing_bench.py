#!/usr/bin/env python3
"""Pacing benchmark: the preview of a light scene (no tree model), paced against unpaced.

Run under an X server whose monitor gives no refresh rate (Xvfb: the saver assumes 60 Hz).
  pacing_bench.py <build dir> <unpaced saver>
The unpaced saver is the previous landing built from its commit (bench/pacing.sh builds it).
Both run in alternation in the same run, each in a 152x112 host window with the same data
directory (every file but the tree model), preloaded with swap_counter.so. CPU is the
program's own (all its threads) plus the X server's, over a steady window after a warm-up.
Target: paced 59-61 frames/s, and paced CPU at most 1.05 x (60 / unpaced rate) x unpaced CPU.

A third program is a control: the unpaced saver with swap_counter.so sleeping in each present
until the next of a train of 60 Hz deadlines, the plainest pacing there is. Its CPU per frame
shows what frames cost when they run a refresh period apart instead of back to back, so
paced / control is what the saver's own pacing adds.
"""
import os, shutil, signal, struct, subprocess, sys, tempfile, time, statistics

build = os.path.abspath(sys.argv[1])
unpaced_exe = os.path.abspath(sys.argv[2])
rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
warm_s = float(os.environ.get("BENCH_WARMUP", "2"))
measure_s = float(os.environ.get("BENCH_SECONDS", "8"))
counter = os.path.join(build, "bench", "libswap_counter.so")
parent_window = os.path.join(build, "tests", "e2e", "e2e_parent_window")
tick = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick


def xserver_pid():
    """The X server that tests/with_xvfb.sh started: our sibling, a child of that script."""
    parent = os.getppid()
    try:
        with open(f"/proc/{parent}/task/{parent}/children") as f:
            siblings = [int(pid) for pid in f.read().split()]
    except OSError:
        return None
    for pid in siblings:
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() == "Xvfb":
                    return pid
        except OSError:
            pass
    return None


def frames(path):
    try:
        with open(path, "rb") as f:
            data = f.read(8)
        return struct.unpack("Q", data)[0] if len(data) == 8 else 0
    except OSError:
        return 0


def light_install(exe, where):
    """The saver copied beside a data directory with every file but the tree model."""
    data = os.path.join(where, "Lunmere")
    os.makedirs(os.path.join(data, "models"))
    shutil.copy(exe, os.path.join(where, "lunmere"))
    source = os.path.join(build, "bin", "Lunmere")
    for folder in ("map", "sound"):
        os.symlink(os.path.join(source, folder), os.path.join(data, folder))
    return os.path.join(where, "lunmere")


def run_once(name, exe, host, env_extra):
    log = tempfile.NamedTemporaryFile(prefix="swaplog-", delete=False).name
    os.unlink(log)
    env = dict(os.environ, LD_PRELOAD=counter, LUNMERE_SWAP_LOG=log, **env_extra)
    proc = subprocess.Popen([exe, "/p", str(host)], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 60
    while frames(log) == 0:
        if proc.poll() is not None or time.time() > deadline:
            proc.kill()
            raise SystemExit(f"{name}: no frame presented")
        time.sleep(0.005)
    time.sleep(warm_s)
    xpid = xserver_pid()
    c0, t0 = frames(log), time.monotonic()
    p0, x0 = cpu_seconds(proc.pid), cpu_seconds(xpid) if xpid else 0.0
    time.sleep(measure_s)
    c1, t1 = frames(log), time.monotonic()
    p1, x1 = cpu_seconds(proc.pid), cpu_seconds(xpid) if xpid else 0.0
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    os.unlink(log)
    elapsed = t1 - t0
    return {"fps": (c1 - c0) / elapsed, "cpu": ((p1 - p0) + (x1 - x0)) / elapsed,
            "saver_cpu": (p1 - p0) / elapsed}


def main():
    work = tempfile.mkdtemp(prefix="pacing-bench-")
    host_proc = subprocess.Popen([parent_window, "152", "112"], stdout=subprocess.PIPE, text=True)
    host = int(host_proc.stdout.readline())
    paced = light_install(os.path.join(build, "bin", "lunmere"), os.path.join(work, "paced"))
    unpaced = light_install(unpaced_exe, os.path.join(work, "unpaced"))
    programs = {"paced": (paced, {}), "unpaced": (unpaced, {}),
                "unpaced, slept to 60 Hz": (unpaced, {"LUNMERE_SWAP_SLEEP_HZ": "60"})}
    runs = {name: [] for name in programs}
    try:
        for _ in range(rounds):
            for name, (exe, env_extra) in programs.items():
                runs[name].append(run_once(name, exe, host, env_extra))
    finally:
        host_proc.kill()
        host_proc.wait()
        shutil.rmtree(work, ignore_errors=True)
    med = {name: {key: statistics.median(r[key] for r in rows) for key in ("fps", "cpu", "saver_cpu")}
           for name, rows in runs.items()}
    print(f"{'light preview 152x112':24} {'frames/s':>9} {'CPU (cores)':>12} {'of it saver':>12} "
          f"{'CPU ms/frame':>13}")
    for name, m in med.items():
        print(f"{name:24} {m['fps']:9.1f} {m['cpu']:12.3f} {m['saver_cpu']:12.3f} "
              f"{1000 * m['cpu'] / max(m['fps'], 1e-9):13.2f}")
    p, u, c = med["paced"], med["unpaced"], med["unpaced, slept to 60 Hz"]
    allowed = 1.05 * (60.0 / u["fps"]) * u["cpu"]
    print(f"paced frames/s: {p['fps']:.1f}  (target 59-61)")
    print(f"paced CPU / ((60 / unpaced rate) x unpaced CPU): {p['cpu'] / (allowed / 1.05):.3f}"
          f"  (target <= 1.05)")
    print(f"paced CPU per frame / control's (slept to 60 Hz): "
          f"{(p['cpu'] / p['fps']) / (c['cpu'] / c['fps']):.3f}")


main()
