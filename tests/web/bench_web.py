#!/usr/bin/env python3
"""The web page's figures, measured in headless Chromium on 127.0.0.1:

    tests/web/bench_web.py [--quick] [build-web dir]

(tests/web/run.sh bench builds what it needs and runs it). Prints each
figure as `name value target within|outside` (a figure without a target is
reported with `-`); --quick (for CI) times fewer frames and a shorter idle
flight, to show that every figure is still measured:

    busiest_frame_ratio   the busiest frame in WebAssembly in Chromium over
                          the same frame native, both measured in this run
    timedemo_ratio        the sample universe's attract flight replayed with
                          --timedemo: the native headless runner's frames
                          per second over the page's
    load_to_title_ms      navigation start to the first title frame painted,
                          a fresh profile (nothing cached)
    download_gzip_bytes   the page's files, each compressed with gzip -9
    idle_cpu_percent      Chromium's CPU time (all its processes) over 20 s
                          of flight without input, in per cent of one core
"""
import gzip
import os
import re
import shutil
import subprocess
import tempfile
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
from cdp import Chromium, Server  # noqa: E402

TOP = Path(__file__).resolve().parents[2]
ARGS = [a for a in sys.argv[1:] if a != "--quick"]
QUICK = "--quick" in sys.argv[1:]
BUILD = Path(ARGS[0] if ARGS else TOP / "build-web").resolve()
SITE = BUILD / "site"
NATIVE = BUILD / "native"
BENCH_SITE = BUILD / "wasm" / "bench-site"
FRAMES = 400  # fewer leave the WebAssembly compiler's faster tier out
IDLE_SECONDS = 3 if QUICK else 20
TIMEDEMO_ROUNDS = 1 if QUICK else 3


def line(name, value, target, within):
    mark = "-" if target is None else ("within" if within else "outside")
    print(f"{name} {value} {target if target is not None else '-'} {mark}", flush=True)


def native_busiest_frame():
    """The benchmark's native build (the busiest_frame target of the native
    build, tests/web/run.sh bench builds it): (scene hash, microseconds per
    frame)."""
    out = subprocess.run([str(NATIVE / "busiest_frame"), str(FRAMES)], check=True, capture_output=True,
                         text=True, env=dict(os.environ, QUORVELT_UNIVERSE=str(NATIVE / "universe"))).stdout
    return parse_busiest(out)


TIMEDEMO = re.compile(r"timedemo: (\d+) frames, ([0-9.]+) seconds, ([0-9.]+) frames per second")


def native_timedemo():
    """Frames per second of the attract flight's --timedemo replay by the
    native headless runner, the best of the rounds."""
    best = 0.0
    with tempfile.TemporaryDirectory(prefix="quorvelt-bench-web-") as d:
        folder = Path(d) / "universe"
        shutil.copytree(NATIVE / "universe", folder)
        for _ in range(TIMEDEMO_ROUNDS):
            out = subprocess.run([str(NATIVE / "quorvelt_runner"), "--play", "ATTRACT.QRF", "--timedemo",
                                  str(folder)], cwd=folder, check=True, capture_output=True, text=True).stdout
            best = max(best, float(TIMEDEMO.search(out).group(3)))
    return best


def page_timedemo(browser, server):
    """The same in the page, the best of the rounds."""
    best = 0.0
    page = browser.new_page()
    for _ in range(TIMEDEMO_ROUNDS):
        page.navigate(server.url + "?args=--play+ATTRACT.QRF+--timedemo")
        page.wait_for("quorveltPage.state === 'ended'", timeout=120)
        text = page.evaluate("quorveltPage.text")
        found = TIMEDEMO.search(text)
        if found is None:
            raise RuntimeError(f"the page's timedemo printed no frame rate: {text[-300:]!r}")
        best = max(best, float(found.group(3)))
    return best


def parse_busiest(text):
    values = dict(l.split(" ", 1) for l in text.strip().split("\n") if " " in l)
    return values["scene"], float(values["frame_us"])


def wasm_busiest_frame(browser):
    page_html = BENCH_SITE / "index.html"
    page_html.write_text(
        "<!doctype html><meta charset=utf-8><title>busiest frame</title><script>"
        "var benchText = ''; var Module = {arguments: ['%d'], print: (t) => { benchText += t + '\\n'; },"
        " printErr: (t) => { benchText += t + '\\n'; }};"
        "</script><script src='web_busiest_frame.js'></script>" % FRAMES)
    with Server(BENCH_SITE) as server:
        page = browser.new_page()
        page.navigate(server.url)
        page.wait_for("benchText.includes('frame_us')", timeout=120)
        return parse_busiest(page.evaluate("benchText"))


def load_to_title(browser, server):
    page = browser.new_page()
    page.navigate(server.url)
    page.wait_for("quorveltPage.firstPaintMs !== undefined", timeout=30)
    return page.evaluate("quorveltPage.firstPaintMs")


def download_bytes():
    names = ["index.html", "page.js", "sw.js", "quorvelt.js", "quorvelt.wasm", "quorvelt.data"]
    raw = sum((SITE / n).stat().st_size for n in names)
    packed = sum(len(gzip.compress((SITE / n).read_bytes(), 9)) for n in names)
    return raw, packed


def idle_cpu(browser, server):
    """Flies a new universe with no input for IDLE_SECONDS; the browser's CPU
    share and the page's own cost per frame."""
    page = browser.new_page()
    page.navigate(server.url + "?args=120+pixels+300+objects")
    page.wait_for("quorveltPage.state === 'running' && quorveltPage.framesShown() >= 3", 30)
    for _ in range(2):  # past the title and its fade
        page.key("Space")
        start = page.evaluate("quorveltPage.framesShown()")
        page.wait_for(f"quorveltPage.framesShown() >= {start + 5}", 30)
    page.key("ArrowLeft")  # a slow turn: a changing picture
    time.sleep(1.0)
    frames0 = page.evaluate("quorveltPage.framesShown()")
    work0 = page.evaluate("[Module._web_frame_work_ms(), Module._web_frame_work_count()]")
    cpu0 = browser.cpu_seconds()
    t0 = time.monotonic()
    time.sleep(IDLE_SECONDS)
    cpu1 = browser.cpu_seconds()
    t1 = time.monotonic()
    frames1 = page.evaluate("quorveltPage.framesShown()")
    work1 = page.evaluate("[Module._web_frame_work_ms(), Module._web_frame_work_count()]")
    seconds = t1 - t0
    per_frame = (work1[0] - work0[0]) / max(1, work1[1] - work0[1])
    return 100.0 * (cpu1 - cpu0) / seconds, (frames1 - frames0) / seconds, per_frame


def main():
    scene_native, native_us = native_busiest_frame()
    with Chromium() as browser:
        scene_wasm, wasm_us = wasm_busiest_frame(browser)
    if scene_native != scene_wasm:
        print(f"# the scenes differ: native {scene_native}, wasm {scene_wasm}")
    ratio = wasm_us / native_us
    line("busiest_frame_native_us", f"{native_us:.0f}", None, None)
    line("busiest_frame_wasm_us", f"{wasm_us:.0f}", None, None)
    line("busiest_frame_ratio", f"{ratio:.2f}", 1.5, ratio <= 1.5)

    native_fps = native_timedemo()
    with Server(SITE) as server, Chromium() as browser:
        page_fps = page_timedemo(browser, server)
    ratio = native_fps / page_fps
    line("timedemo_native_fps", f"{native_fps:.0f}", None, None)
    line("timedemo_page_fps", f"{page_fps:.0f}", None, None)
    line("timedemo_ratio", f"{ratio:.2f}", 2.0, ratio <= 2.0)

    with Server(SITE) as server, Chromium() as browser:
        ms = load_to_title(browser, server)
    line("load_to_title_ms", f"{ms:.0f}", 1500, ms <= 1500)

    raw, packed = download_bytes()
    line("download_bytes", raw, None, None)
    line("download_gzip_bytes", packed, 3000000, packed <= 3000000)

    with Server(SITE) as server, Chromium() as browser:
        cpu, fps, per_frame = idle_cpu(browser, server)
    line("idle_cpu_percent", f"{cpu:.1f}", None, None)
    line("flight_frames_per_s", f"{fps:.1f}", None, None)
    line("page_frame_work_ms", f"{per_frame:.2f}", None, None)
    return 0


if __name__ == "__main__":
    sys.exit(main())
