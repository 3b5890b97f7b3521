"""The sampler of scripts/soak: starts the player, reads what it holds from
/proc every interval for the given minutes, writes the samples as CSV,
draws them as a PNG and prints the figures the soak is judged by.

    soak.py --minutes M --interval S --csv FILE --png FILE -- player args...

Each sample holds: the seconds since the start, the player's resident
memory (VmRSS, KiB) and its two parts (RssAnon, the process's own memory;
RssFile, the pages of the libraries and files it maps), its CPU time in the last interval in milliseconds per
wall second, its open file descriptors, its threads, and the WebKit
processes below it with their resident memory together. After the settling
time (5 minutes, less in a shorter run) the resident memory's growth is the
slope of a least-squares line through the samples, in MB an hour; the peaks
of open files and threads in the second half must not pass those of the
first.
"""
import argparse
import csv
import os
import signal
import subprocess
import sys
import time

SETTLE_SECONDS = 300
GROWTH_GOAL_MB_PER_HOUR = 5.0
FIELDS = ["seconds", "rss_kb", "rss_anon_kb", "rss_file_kb", "cpu_ms_per_s", "open_files", "threads", "webkit_processes", "webkit_rss_kb"]


def status_value(pid, key):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        # The command name may hold blanks: the fields follow its ')'.
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def children_of():
    """Every process's parent, as a map parent -> children."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        children.setdefault(parent, []).append(int(entry))
    return children


def webkit_processes(pid):
    """The WebKit helper processes below the player: their count and
    resident memory together."""
    children = children_of()
    found, rss = 0, 0
    stack = list(children.get(pid, []))
    while stack:
        child = stack.pop()
        stack.extend(children.get(child, []))
        try:
            with open(f"/proc/{child}/comm") as comm:
                name = comm.read().strip()
            if name.startswith("WebKit"):
                found += 1
                rss += status_value(child, "VmRSS")
        except OSError:
            continue
    return found, rss


def sample(pid, started, last):
    """One row, and the CPU reading the next row is measured from."""
    now = time.monotonic()
    ticks = cpu_ticks(pid)
    per_second = os.sysconf("SC_CLK_TCK")
    cpu = (ticks - last[1]) / per_second * 1000.0 / max(now - last[0], 1e-9)
    webkit, webkit_rss = webkit_processes(pid)
    row = {
        "seconds": round(now - started, 1),
        "rss_kb": status_value(pid, "VmRSS"),
        # What grows: the process's own memory (heap, arenas, stacks) or
        # the pages of the libraries and files it maps.
        "rss_anon_kb": status_value(pid, "RssAnon"),
        "rss_file_kb": status_value(pid, "RssFile"),
        "cpu_ms_per_s": round(cpu, 2),
        "open_files": len(os.listdir(f"/proc/{pid}/fd")),
        "threads": status_value(pid, "Threads"),
        "webkit_processes": webkit,
        "webkit_rss_kb": webkit_rss,
    }
    return row, (now, ticks)


def slope_per_hour(rows, key):
    """Least-squares slope of rows[key] over time, per hour."""
    if len(rows) < 2:
        return 0.0
    xs = [r["seconds"] for r in rows]
    ys = [r[key] for r in rows]
    mean_x, mean_y = sum(xs) / len(xs), sum(ys) / len(ys)
    spread = sum((x - mean_x) ** 2 for x in xs)
    if spread == 0:
        return 0.0
    return sum((x - mean_x) * (y - mean_y) for x, y in zip(xs, ys)) / spread * 3600.0


def judge(rows, settle):
    """The figures after the settling time, and whether the goals are met."""
    settled = [r for r in rows if r["seconds"] >= settle]
    if len(settled) < 2:
        print("soak: too few samples after the settling time to judge")
        return False
    growth = slope_per_hour(settled, "rss_kb") / 1024.0
    first, last = settled[0], settled[-1]
    rss_range = (min(r["rss_kb"] for r in settled) / 1024.0, max(r["rss_kb"] for r in settled) / 1024.0)
    files = (min(r["open_files"] for r in settled), max(r["open_files"] for r in settled))
    threads = (min(r["threads"] for r in settled), max(r["threads"] for r in settled))
    cpu = sum(r["cpu_ms_per_s"] for r in settled) / len(settled)
    print(f"soak: after {settle:.0f} s, {len(settled)} samples over {last['seconds'] - first['seconds']:.0f} s")
    print(f"soak: resident {first['rss_kb'] / 1024:.1f} MB -> {last['rss_kb'] / 1024:.1f} MB "
          f"(range {rss_range[0]:.1f}-{rss_range[1]:.1f}), trend {growth:+.2f} MB/hour "
          f"(goal under {GROWTH_GOAL_MB_PER_HOUR:.0f}): {'met' if growth < GROWTH_GOAL_MB_PER_HOUR else 'NOT met'}")
    # Files and threads come and go with the slides: what must not grow is
    # their peak, the second half's against the first's.
    half = len(settled) // 2
    peak = lambda rows, key: max(r[key] for r in rows)
    files_ok = peak(settled[half:], "open_files") <= peak(settled[:half], "open_files")
    threads_ok = peak(settled[half:], "threads") <= peak(settled[:half], "threads")
    anon = slope_per_hour(settled, "rss_anon_kb") / 1024.0
    mapped = slope_per_hour(settled, "rss_file_kb") / 1024.0
    print(f"soak: of that trend, its own memory {anon:+.2f} MB/hour, mapped files {mapped:+.2f} MB/hour")
    print(f"soak: open files {first['open_files']} -> {last['open_files']} (range {files[0]}-{files[1]}), "
          f"threads {first['threads']} -> {last['threads']} (range {threads[0]}-{threads[1]}); peaks of the "
          f"second half against the first: {'no growth' if files_ok and threads_ok else 'GROWTH'}")
    print(f"soak: CPU {cpu:.1f} ms per second on average; WebKit processes at the end: "
          f"{last['webkit_processes']} holding {last['webkit_rss_kb'] / 1024:.1f} MB")
    return growth < GROWTH_GOAL_MB_PER_HOUR and files_ok and threads_ok


def plot(rows, path, settle):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    minutes = [r["seconds"] / 60.0 for r in rows]
    mb = lambda key: [r[key] / 1024.0 for r in rows]
    panels = [
        ("resident memory (MB)", [("player", mb("rss_kb")), ("its own (anonymous)", mb("rss_anon_kb")),
                                  ("mapped files", mb("rss_file_kb"))]),
        ("CPU (ms per second)", [("player", [r["cpu_ms_per_s"] for r in rows])]),
        ("open files", [("player", [r["open_files"] for r in rows])]),
        ("threads", [("player", [r["threads"] for r in rows])]),
        ("WebKit resident memory (MB)", [("WebKit processes", mb("webkit_rss_kb"))]),
    ]
    figure, axes = plt.subplots(len(panels), 1, figsize=(10, 13), sharex=True)
    for axis, (title, series) in zip(axes, panels):
        for label, values in series:
            axis.plot(minutes, values, marker=".", label=label)
        if len(series) > 1:
            axis.legend(loc="best", fontsize="small")
        axis.axvline(settle / 60.0, color="grey", linestyle=":", linewidth=1)
        axis.set_ylabel(title)
        axis.grid(True, alpha=0.3)
    axes[-1].set_xlabel("minutes since the start (dotted: end of the settling time)")
    figure.suptitle("Player soak")
    figure.tight_layout()
    figure.savefig(path, dpi=90)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--minutes", type=float, required=True)
    parser.add_argument("--interval", type=float, default=30.0)
    parser.add_argument("--csv", required=True)
    parser.add_argument("--png", required=True)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    player = subprocess.Popen(args.command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started = time.monotonic()
    last = (started, 0)
    rows = []
    end = started + args.minutes * 60.0
    try:
        with open(args.csv, "w", newline="") as out:
            writer = csv.DictWriter(out, fieldnames=FIELDS)
            writer.writeheader()
            next_sample = started + args.interval
            while time.monotonic() < end:
                time.sleep(max(0.0, next_sample - time.monotonic()))
                next_sample += args.interval
                if player.poll() is not None:
                    print(f"soak: the player ended early with code {player.returncode}", file=sys.stderr)
                    return 1
                row, last = sample(player.pid, started, last)
                rows.append(row)
                writer.writerow(row)
                out.flush()
    finally:
        if player.poll() is None:
            player.send_signal(signal.SIGTERM)
            try:
                player.wait(timeout=30)
            except subprocess.TimeoutExpired:
                player.kill()
    settle = min(SETTLE_SECONDS, args.minutes * 60.0 / 2)
    plot(rows, args.png, settle)
    return 0 if judge(rows, settle) else 2


if __name__ == "__main__":
    sys.exit(main())
