#!/usr/bin/env python3
"""The web page in a real headless Chromium, against the native build.

    tests/web/browser_test.py <build-web dir>

Expects ./scripts/web.sh build to have run (the page in <dir>/site, the
native tools in <dir>/native, the Node.js programs in <dir>/wasm). Each case
prints one line; the last line counts them.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
from cdp import SHIFT, Chromium, Server  # noqa: E402
from frames import compare, page_frame, widen, write_palette_png  # noqa: E402

BUILD = Path(sys.argv[1] if len(sys.argv) > 1 else "build-web").resolve()
SITE = BUILD / "site"
NATIVE = BUILD / "native"
UNIVERSE = NATIVE / "universe"
SCRATCH = Path(tempfile.mkdtemp(prefix="quorvelt-web-test-"))

# Frames the page shows after an input before its picture is compared: the
# docking situations used here are still, so every later frame is the same.
SETTLE_FRAMES = 12


def run(args, cwd=None, env=None):
    result = subprocess.run([str(a) for a in args], cwd=cwd, env=env, capture_output=True, text=True,
                            timeout=300)
    if result.returncode != 0:
        raise AssertionError(f"{args[0]} ended with {result.returncode}:\n{result.stdout}\n{result.stderr}")
    return result.stdout


def universe_copy(name):
    """A fresh copy of the sample universe (in a folder of its own even
    when two cases ask for the same name)."""
    d = SCRATCH / name
    n = 1
    while d.exists():
        n += 1
        d = SCRATCH / f"{name}-{n}"
    shutil.copytree(UNIVERSE, d)
    return d


def situation(pixel, letter, walk=False):
    """A situation file made by the native dock_at: docked on `pixel`."""
    d = universe_copy(f"dock-{pixel}-{letter}")
    run([NATIVE / "dock_at", d, pixel, letter] + (["walk"] if walk else []))
    return d / f"QUORVELT.{letter}IT"


def native_frames(universe, script_lines, words, frames):
    """Runs the native headless runner in `universe` and returns the PNG paths
    of `frames` (shots), and its standard output."""
    shots = {f: universe / f"native-{f}.png" for f in frames}
    lines = ["quiet"] + list(script_lines) + [f"frame {f} shot {p}" for f, p in shots.items()]
    lines.append(f"frame {max(frames) + 1} key esc")
    script = universe / "test.script"
    script.write_text("\n".join(lines) + "\n")
    output = run([NATIVE / "quorvelt_runner", universe, script] + list(words), cwd=universe)
    return shots, output


def open_page(browser, server, query="", new_window=False):
    page = browser.new_page(new_window=new_window)
    page.navigate(server.url + query)
    return page


def wait_running(page, frames=1, timeout=30):
    try:
        page.wait_for(f"quorveltPage.state === 'running' && quorveltPage.pictureOpen && "
                      f"quorveltPage.framesShown() >= {frames}", timeout)
    except Exception:
        state = page.evaluate("JSON.stringify({state: quorveltPage.state, text: quorveltPage.text.slice(-300), "
                              "frames: quorveltPage.framesShown()})")
        raise AssertionError(f"the program is not running with {frames} frames shown: {state}")


def wait_more_frames(page, n=SETTLE_FRAMES, timeout=30):
    start = page.evaluate("quorveltPage.framesShown()")
    page.wait_for(f"quorveltPage.framesShown() >= {start + n} && !quorveltPage.paintQueued", timeout)


# Where the frames of a failed comparison are written, to look at.
FAILURES = BUILD / "web-test-failures"


def expect_same(page, native, what):
    """The page's last frame equals the native one: `native` is a PNG path
    (a still scene), or {frame number: PNG path} to compare with the native
    frame of the same number."""
    state = page_frame(page)
    native_all = native
    if isinstance(native, dict):
        number = state[3]
        if number not in native:
            raise AssertionError(f"{what}: the page is at frame {number}, "
                                 f"no native frame of that number")
        native = native[number]
    problems = compare(native, state)
    if problems:
        FAILURES.mkdir(exist_ok=True)
        stem = "".join(c if c.isalnum() else "-" for c in what)
        shutil.copy(native, FAILURES / f"{stem}-native.png")
        palette = [tuple(widen(c) for c in entry) for entry in state[1]]
        write_palette_png(FAILURES / f"{stem}-page.png", state[0], palette)
        near = ""
        if isinstance(native_all, dict):
            near = " ".join(f"{n}:{'same' if not compare(p, state) else 'differs'}"
                            for n, p in sorted(native_all.items()) if abs(n - state[3]) <= 6)
        raise AssertionError(f"{what}: the page's frame {state[3]} is not the native one: {problems} "
                             f"(both frames in {FAILURES}; native frames near it: {near})")


def upload(page, paths):
    """Brings files in through the page's file input; returns once they are
    kept in IndexedDB."""
    syncs = page.evaluate("quorveltPage.syncs")
    page.set_files("#upload", paths)
    names = [Path(p).name for p in paths]
    page.wait_for("(() => { const t = document.getElementById('note').textContent; return " +
                  " && ".join(f"t.includes({n!r})" for n in names) + "; })()")
    page.wait_for(f"quorveltPage.syncs > {syncs} && !quorveltPage.syncPending")


# --- The cases ---

def wasm_outputs_equal_native():
    """Every frame, palette, message and file of the output digests is the
    same in WebAssembly (Node.js) as in the native build."""
    env = dict(os.environ, QUORVELT_UNIVERSE=str(UNIVERSE))
    native = run([NATIVE / "bench_outputs"], cwd=SCRATCH, env=env).split("\n")
    wasm = run(["node", BUILD / "wasm" / "node_bench_outputs.js"], cwd=SCRATCH, env=env).split("\n")
    native = [l for l in native if l.strip()]
    wasm = [l for l in wasm if l.strip()]
    if native != wasm or len(native) != 4:
        raise AssertionError("digests differ:\nnative " + "\nnative ".join(native) +
                             "\nwasm   " + "\nwasm   ".join(wasm))


def title_keys_and_restore(browser, server):
    """The page's title, keys (Space, right Shift + a letter, x), a situation
    brought in through the file input and restored: every frame compared is
    the native runner's for the same situation and keys."""
    sit = situation(1, "H")  # docked on HALO 1: its nebula panorama around
    native_dir = universe_copy("restore-native")
    shutil.copy(sit, native_dir)
    shots, _ = native_frames(native_dir, [
        "frame 3 key space",      # ends the title
        "frame 10 key space",     # ends the fade
        "frame 30 flags +rshift",
        "frame 30 key H",         # right Shift + H: restore H
        "frame 31 flags -rshift",
        "frame 60 key x",         # the cockpit hidden
    ], ["120", "pixels", "300", "objects"], [59, 90])

    page = open_page(browser, server)
    wait_running(page, frames=3)  # the title is on
    title = page.evaluate("quorveltPage.framesShown()")
    upload(page, [sit])
    page.key("Space")
    wait_more_frames(page, 5)
    page.key("Space")
    wait_more_frames(page, 5)
    # Shift is held until the program has taken the letter (a frame reads
    # one keystroke and looks at the Shift keys then).
    page.key("ShiftRight", SHIFT, up=False)
    page.key("KeyH", SHIFT)
    wait_more_frames(page, 3)
    page.key("ShiftRight", 0, down=False)
    wait_more_frames(page)
    expect_same(page, shots[59], "restored with right Shift + H")
    page.key("KeyX")
    wait_more_frames(page)
    expect_same(page, shots[90], "after x")
    if title < 3:
        raise AssertionError("no title frames")


def args_restore_and_save_survives_reload(browser, server):
    """?args=H restores at once, frame for frame as the native program (the
    page's clock virtual, as the runner's: a rotor turns by it); a save
    (left Shift + K) is kept in IndexedDB: after a reload its bytes are those
    the native program saves at the same frame, and ?args=K flies from it,
    frame for frame as the native program restoring the same file."""
    sit = situation(12, "H")  # docked on OBSERVATORY 12: the horizon panorama
    native_dir = universe_copy("save-native")
    shutil.copy(sit, native_dir)
    shots, _ = native_frames(native_dir, [], ["H"], range(1, 120))

    page = open_page(browser, server)
    wait_running(page)
    upload(page, [sit])
    page.navigate(server.url + "?args=H&clock=virtual")
    wait_running(page, frames=10)
    expect_same(page, shots, "?args=H")
    syncs = page.evaluate("quorveltPage.syncs")
    before = page.evaluate("quorveltPage.framesShown()")
    page.key("ShiftLeft", SHIFT, up=False)
    page.key("KeyK", SHIFT)
    wait_more_frames(page, 3)
    page.key("ShiftLeft", 0, down=False)
    page.wait_for(f"quorveltPage.syncs > {syncs} && !quorveltPage.syncPending && "
                  "Module.FS.readdir('/quorvelt').includes('QUORVELT.KIT')")
    expect_same(page, shots, "after the save")

    page.navigate(server.url + "?args=K&clock=virtual")
    wait_running(page, frames=3)
    saved = bytes(page.evaluate("Array.from(Module.FS.readFile('/quorvelt/QUORVELT.KIT'))"))
    # The pixels orbiting around move every frame, and a save keeps them:
    # the native program saves under a letter at each frame the page's save
    # may have been made at (the key came after frame `before`, and the page
    # had shown three more frames with Shift still down).
    letters = "ABCDEFGIJKLMNOPQRSTUVWXYZ"
    spree_dir = universe_copy("save-spree-native")
    shutil.copy(sit, spree_dir)
    script = [f"frame {before} flags +lshift"]
    script += [f"frame {before + i} key {letter}" for i, letter in enumerate(letters)]
    script.append(f"frame {before + len(letters)} flags -lshift")
    native_frames(spree_dir, script, ["H"], [before + len(letters) + 1])
    same = [l for l in letters if (spree_dir / f"QUORVELT.{l}IT").read_bytes() == saved]
    if not same:
        raise AssertionError(f"QUORVELT.KIT after the reload ({len(saved)} bytes) is no save the "
                             f"native program makes at frames {before + 1}..{before + len(letters)}")
    restore_dir = universe_copy("restore-k-native")
    (restore_dir / "QUORVELT.KIT").write_bytes(saved)
    k_shots, _ = native_frames(restore_dir, [], ["K"], range(1, 80))
    wait_more_frames(page, 3)
    expect_same(page, k_shots, "?args=K after the reload")


def bad_definitions_show_the_message(browser, server):
    """A PIXELS.DEF with an error, brought in from the disk: after a restart
    the page shows the program's message, the native program's words."""
    bad_dir = SCRATCH / "bad"
    bad_dir.mkdir()
    good = (UNIVERSE / "PIXELS.DEF").read_bytes()
    marker = b"ENDPIXEL;"
    at = good.index(marker)
    # An element the language does not know, inside the first section.
    (bad_dir / "PIXELS.DEF").write_bytes(good[:at] + b"WOBBLE, 1, 2, 3;\r\n" + good[at:])
    native_dir = universe_copy("bad-native")
    shutil.copy(bad_dir / "PIXELS.DEF", native_dir / "PIXELS.DEF")
    result = subprocess.run([NATIVE / "quorvelt_runner", native_dir, "/dev/null", "120", "pixels", "300",
                             "objects"], capture_output=True, text=True, timeout=60)
    message = result.stdout.strip().split("\n")[-1].strip()
    if result.returncode == 0 or not message:
        raise AssertionError(f"the native program took the bad file ({result.returncode})")

    page = open_page(browser, server)
    wait_running(page)
    upload(page, [bad_dir / "PIXELS.DEF"])
    page.evaluate("document.getElementById('restart').click()")
    time.sleep(0.3)
    page.wait_for("quorveltPage.state === 'ended'", 30)
    shown = page.evaluate("document.getElementById('text').hidden ? '' : "
                          "document.getElementById('text').textContent")
    if message not in shown:
        raise AssertionError(f"the page shows {shown!r}, not the message {message!r}")
    code = page.evaluate("quorveltPage.exitCode")
    if code != result.returncode:
        raise AssertionError(f"exit code {code}, native {result.returncode}")


def esc_fades_and_ends(browser, server):
    """Esc (the pointer free) is the program's: it fades and ends the flight,
    and the page says so."""
    page = open_page(browser, server, "?args=40+pixels+40+objects")
    wait_running(page, frames=3)
    page.key("Space")
    wait_more_frames(page, 5)
    page.key("Space")
    wait_more_frames(page, 5)
    page.key("Escape")
    page.wait_for("quorveltPage.state === 'ended'", 30)
    text = page.evaluate("document.getElementById('text').textContent")
    if "The flight has ended." not in text or page.evaluate("quorveltPage.exitCode") != 0:
        raise AssertionError(f"after Esc the page shows {text!r}")


def esc_with_the_pointer_held_only_lets_it_go(browser, server):
    """A click takes the pointer (Pointer Lock); the Esc that makes the
    browser let the pointer go does not end the flight; Esc with the pointer
    free does. (Chromium keeps that Esc for itself; the rule for browsers
    that pass it on is tested in tests/test_web_input.cpp.)"""
    page = open_page(browser, server, "?args=40+pixels+40+objects")
    wait_running(page, frames=3)
    page.key("Space")
    wait_more_frames(page, 5)
    page.key("Space")
    wait_more_frames(page, 5)
    x, y = page.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                         " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
    for kind in ("mousePressed", "mouseReleased"):
        page.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                               "clickCount": 1})
    page.wait_for("document.pointerLockElement === document.getElementById('screen')", 10)
    if "Esc" not in page.evaluate("document.getElementById('hint').textContent"):
        raise AssertionError("the page does not say how the mouse is let go")
    page.key("Escape")
    page.wait_for("document.pointerLockElement === null", 10)
    wait_more_frames(page, 20)
    if page.evaluate("quorveltPage.state") != "running":
        raise AssertionError("the Esc that let the pointer go ended the flight")
    page.key("Escape")
    page.wait_for("quorveltPage.state === 'ended'", 30)


def a_desktop_recording_replays_the_same(browser, server):
    """The sample universe's attract flight, recorded by the native runner,
    replays in the page to its end with every frame's check and every
    checkpoint of the state equal to the recorded ones."""
    page = open_page(browser, server, "?args=--play+ATTRACT.QRF+--fast")
    page.wait_for("quorveltPage.state === 'ended'", 120)
    text = page.evaluate("document.getElementById('text').textContent")
    code = page.evaluate("quorveltPage.exitCode")
    if code != 0 or "Replay of ATTRACT.QRF: the same flight, 1651 frames" not in text:
        raise AssertionError(f"exit code {code}, the page shows {text[-400:]!r}")


def a_page_recording_with_shift_and_locks_replays_the_same(browser, server):
    """A flight recorded in the page with a quick Shift+K (its Shift up again
    before the program looks), Caps Lock and F12 (Scroll Lock) saves situation
    K; the recording replays natively and in another page as the same flight,
    each writing the same QUORVELT.KIT; in the page the replay is paced, and
    the lock keys and Shift typed all through it change nothing."""
    page = open_page(browser, server, "?args=--record+KEYS.QRF+40+pixels+60+objects")
    wait_running(page, frames=3)
    page.key("Space")
    wait_more_frames(page, 5)
    page.key("Space")
    wait_more_frames(page, 10)
    page.key("ShiftLeft", SHIFT, up=False)
    page.key("KeyK", SHIFT)
    page.key("ShiftLeft", 0, down=False)
    page.wait_for("Module.FS.readdir('/quorvelt').includes('QUORVELT.KIT')", 10)
    page.key("CapsLock")
    wait_more_frames(page, 40)  # past a checkpoint with Caps Lock on
    page.key("F12")
    wait_more_frames(page, 40)
    page.key("CapsLock")
    wait_more_frames(page, 10)
    page.key("Escape")
    page.wait_for("quorveltPage.state === 'ended'", 60)
    text = page.evaluate("document.getElementById('text').textContent")
    if page.evaluate("quorveltPage.exitCode") != 0 or "Recorded " not in text:
        raise AssertionError(f"the recording did not end well: {text[-300:]!r}")
    recording = bytes(page.evaluate("Array.from(Module.FS.readFile('/quorvelt/KEYS.QRF'))"))
    saved = bytes(page.evaluate("Array.from(Module.FS.readFile('/quorvelt/QUORVELT.KIT'))"))

    native = universe_copy("keys-native")
    (native / "KEYS.QRF").write_bytes(recording)
    output = run([NATIVE / "quorvelt_runner", "--play", native / "KEYS.QRF", "--fast", native],
                 cwd=native)
    if "the same flight" not in output:
        raise AssertionError(f"the native replay: {output[-400:]!r}")
    kit = native / "QUORVELT.KIT"
    if not kit.exists() or kit.read_bytes() != saved:
        raise AssertionError("the native replay did not write the QUORVELT.KIT the page saved")

    flight = SCRATCH / "keys" / "KEYS.QRF"
    flight.parent.mkdir()
    flight.write_bytes(recording)
    with Chromium() as other:
        replay = open_page(other, server, "?attract=0")
        wait_running(replay)
        upload(replay, [flight])
        replay.navigate(server.url + "?args=--play+KEYS.QRF")
        wait_running(replay, frames=3)
        for code in ("CapsLock", "F12", "ScrollLock", "NumLock", "CapsLock", "F12"):
            replay.key("ShiftLeft", SHIFT, up=False)
            replay.key(code)
            replay.key("ShiftLeft", 0, down=False)
            shown = replay.evaluate("quorveltPage.framesShown()")
            replay.wait_for(f"quorveltPage.framesShown() >= {shown + 8} || "
                            "quorveltPage.state !== 'running'", 30)
        replay.wait_for("quorveltPage.state === 'ended'", 60)
        text = replay.evaluate("document.getElementById('text').textContent")
        if replay.evaluate("quorveltPage.exitCode") != 0 or "the same flight" not in text:
            raise AssertionError(f"the page's replay with lock keys: {text[-400:]!r}")
        # The replay runs in a scratch copy of the folder, and writes there.
        again = bytes(replay.evaluate("Array.from(Module.FS.readFile('/replay/QUORVELT.KIT'))"))
        if again != saved:
            raise AssertionError("the page's replay wrote another QUORVELT.KIT")
        if "QUORVELT.KIT" in replay.evaluate("Module.FS.readdir('/quorvelt')"):
            raise AssertionError("the page's replay wrote into the folder")


DEMO_TITLE = "QUORVELT - demo flight, any key returns to the title"

# The program's folder as names, sizes and times of change: a file written
# (a save, a note, a snapshot) shows in it.
FOLDER_STATE = ("JSON.stringify(Module.FS.readdir('/quorvelt').filter((n) => n !== '.' && n !== '..')"
                ".sort().map((n) => { const s = Module.FS.stat('/quorvelt/' + n); "
                "return [n, s.size, s.mtime.getTime()]; }))")


def attract_flight_that_writes():
    """An attract flight for the sample universe that saves situation A and
    takes a snapshot in its first second, then flies on for half a minute:
    recorded by the native runner."""
    d = universe_copy("attract-native")
    (d / "ATTRACT.QRF").unlink()
    script = d / "attract.script"
    script.write_text("quiet\n"
                      "frame 0 key space\n"      # past the title
                      "frame 20 flags +lshift\n"
                      "frame 20 key A\n"         # left Shift + A: save A
                      "frame 21 flags -lshift\n"
                      "frame 24 key f6\n"        # the snapshot
                      "frame 25 key ctrl+up\n"
                      "frame 1000 key esc\n")
    run([NATIVE / "quorvelt_runner", "--record", d / "ATTRACT.QRF", d, script, "120", "pixels", "300",
         "objects"], cwd=d)
    if not (d / "QUORVELT.AIT").exists() or not (d / "SNAP.BMP").exists():
        raise AssertionError("the recorded flight saved no situation or took no snapshot")
    return d / "ATTRACT.QRF"


def the_idle_title_plays_the_attract_flight(browser, server):
    """?attract=2: two seconds at the title without a key and the folder's
    attract flight plays, the tab's title and the line under the picture
    saying so; a key brings the title back with the page's own tab title,
    and after two more seconds the flight comes again, which a click on the
    picture ends too. The flight (one brought in that saves a situation and
    takes a snapshot) writes no file into the folder."""
    flight = attract_flight_that_writes()
    page = open_page(browser, server, "?attract=0")
    wait_running(page)
    upload(page, [flight])
    page.navigate(server.url + "?attract=2")
    wait_running(page, frames=3)
    before = page.evaluate(FOLDER_STATE)
    if "ATTRACT.QRF" not in before or "QUORVELT.AIT" in before or "SNAP.BMP" in before:
        raise AssertionError(f"the folder before the flight: {before}")
    if page.evaluate("document.title") != "QUORVELT":
        raise AssertionError(f"the tab's title at the start is {page.evaluate('document.title')!r}")

    def demo_plays(how_it_ends):
        page.wait_for(f"document.title === {DEMO_TITLE!r}", 20)
        hint = page.evaluate("document.getElementById('hint').textContent")
        if "returns to the title" not in hint:
            raise AssertionError(f"during the demo the page says {hint!r}")
        wait_more_frames(page, 60)  # well past the flight's save and snapshot
        how_it_ends()
        page.wait_for("document.title === 'QUORVELT'", 10)
        # The title, not a flight with the caption lost: frames go on, and
        # within the two seconds no demo.
        frames = page.evaluate("quorveltPage.framesShown()")
        page.wait_for(f"quorveltPage.framesShown() >= {frames + 8}", 10)
        if page.evaluate("document.title") != "QUORVELT" or page.evaluate("quorveltPage.state") != "running":
            raise AssertionError("after the demo the title did not come back")
        if "demo" in page.evaluate("document.getElementById('hint').textContent"):
            raise AssertionError("the page still says a demo plays")

    def click():
        x, y = page.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                             " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        for kind in ("mousePressed", "mouseReleased"):
            page.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                   "clickCount": 1})

    demo_plays(lambda: page.key("KeyG"))
    demo_plays(click)
    after = page.evaluate(FOLDER_STATE)
    if after != before:
        raise AssertionError(f"the demo changed the folder: before {before}, after {after}")


def attract_page_parameter(browser, server):
    """?attract=0 never plays the flight (waiting longer than ?attract=2
    does); a value that is no number of seconds from 0 to 3600 leaves the
    usual 30 with a note in the console."""
    page = open_page(browser, server, "?attract=0")
    wait_running(page, frames=3)
    time.sleep(4.0)
    frames = page.evaluate("quorveltPage.framesShown()")
    page.wait_for(f"quorveltPage.framesShown() >= {frames + 8}", 10)
    if page.evaluate("document.title") != "QUORVELT":
        raise AssertionError(f"with ?attract=0 the tab says {page.evaluate('document.title')!r}")
    for query, seconds, noted in [("?attract=0", 0, False), ("?attract=7", 7, False),
                                  ("?attract=3600", 3600, False), ("", 30, False),
                                  ("?attract=", 30, True), ("?attract=-1", 30, True),
                                  ("?attract=2.5", 30, True), ("?attract=3601", 30, True),
                                  ("?attract=never", 30, True)]:
        since = browser.conn.event_count()
        page.navigate(server.url + query)
        taken = page.evaluate("quorveltPage.attractSeconds")
        with browser.conn.lock:
            notes = [e for e in browser.conn.events[since:]
                     if e.get("method") == "Runtime.consoleAPICalled" and
                     any("?attract" in str(a.get("value", "")) for a in e["params"].get("args", []))]
        if taken != seconds or bool(notes) != noted:
            raise AssertionError(f"{query or 'no ?attract'}: the page waits {taken} s, "
                                 f"{'a' if notes else 'no'} note in the console")


def past_the_title(page):
    """Space ends the title, Space again the fade."""
    for _ in range(2):
        page.key("Space")
        wait_more_frames(page, 5)


def save_situation(page, letter):
    """Left Shift + `letter` in flight; returns once the save is kept."""
    syncs = page.evaluate("quorveltPage.syncs")
    page.key("ShiftLeft", SHIFT, up=False)
    page.key("Key" + letter, SHIFT)
    wait_more_frames(page, 3)
    page.key("ShiftLeft", 0, down=False)
    page.wait_for(f"quorveltPage.syncs > {syncs} && !quorveltPage.syncPending && "
                  f"Module.FS.readdir('/quorvelt').includes('QUORVELT.{letter}IT')")


def folder_file(page, name):
    return bytes(page.evaluate(f"Array.from(Module.FS.readFile('/quorvelt/{name}'))"))


def two_tabs_keep_each_others_saves(browser, server):
    """Two tabs of one browser: tab A saves K, tab B saves L, tab A saves M.
    Each tab's folder gets the other's saves, byte for byte, and a page
    opened afterwards finds all three kept; a tab shown again takes a file
    kept while it heard nothing; a file one tab removes is gone from the
    other tabs and from the kept folder."""
    query = "?args=40+pixels+40+objects&attract=0"
    a = open_page(browser, server, query)
    wait_running(a, frames=3)
    b = open_page(browser, server, query, new_window=True)
    wait_running(b, frames=3)
    past_the_title(a)
    past_the_title(b)
    save_situation(a, "K")
    save_situation(b, "L")
    save_situation(a, "M")
    for page, mine, theirs in ((a, "KM", "L"), (b, "L", "KM")):
        for letter in theirs:
            name = f"QUORVELT.{letter}IT"
            page.wait_for(f"Module.FS.readdir('/quorvelt').includes('{name}')", 10)
    for letter, saver, other in (("K", a, b), ("L", b, a), ("M", a, b)):
        name = f"QUORVELT.{letter}IT"
        if folder_file(saver, name) != folder_file(other, name):
            raise AssertionError(f"the two tabs hold different {name}")
    c = open_page(browser, server, query, new_window=True)
    wait_running(c)
    kept = c.evaluate("Module.FS.readdir('/quorvelt')")
    missing = [l for l in "KLM" if f"QUORVELT.{l}IT" not in kept]
    if missing:
        raise AssertionError(f"the kept folder lacks the saves {missing}: {kept}")
    # A file kept while tab A heard nothing (written straight into the
    # browser's database, no tab told) comes in when A is shown again.
    b.evaluate("new Promise((done) => { const r = indexedDB.open('/quorvelt'); r.onsuccess = () => {"
               " const t = r.result.transaction(['FILE_DATA'], 'readwrite');"
               " t.objectStore('FILE_DATA').put({timestamp: new Date(), mode: 33188,"
               " contents: new Uint8Array([65, 66, 67])}, '/quorvelt/TEXT-077.FIX');"
               " t.oncomplete = () => { r.result.close(); done(true); }; }; })")
    a.evaluate("document.dispatchEvent(new Event('visibilitychange'))")
    a.wait_for("Module.FS.readdir('/quorvelt').includes('TEXT-077.FIX')", 10)
    if folder_file(a, "TEXT-077.FIX") != b"ABC":
        raise AssertionError("the file kept meanwhile came in with other bytes")
    # A file removed in tab C goes from the other tabs and the kept folder.
    c.evaluate("Module.FS.unlink('/quorvelt/QUORVELT.KIT')")
    a.wait_for("!Module.FS.readdir('/quorvelt').includes('QUORVELT.KIT')", 10)
    b.wait_for("!Module.FS.readdir('/quorvelt').includes('QUORVELT.KIT')", 10)
    c.wait_for("!quorveltPage.syncPending")
    d = open_page(browser, server, query, new_window=True)
    wait_running(d)
    kept = d.evaluate("Module.FS.readdir('/quorvelt')")
    if "QUORVELT.KIT" in kept or "QUORVELT.LIT" not in kept:
        raise AssertionError(f"after the removal the kept folder holds {kept}")


def back(page):
    """The browser's Back (Alt+Left): the history's entry before this one;
    the index of the events from then on."""
    history = page.send("Page.getNavigationHistory")
    since = page.conn.event_count()
    page.send("Page.navigateToHistoryEntry",
              {"entryId": history["entries"][history["currentIndex"] - 1]["id"]})
    return since


def leaving_a_flight_asks_first(browser, server):
    """Back in flight asks first (beforeunload), and staying keeps the
    flight going; at the title before any key, and once the flight has
    ended, Back leaves at once."""
    query = "?args=40+pixels+40+objects&attract=0"
    page = open_page(browser, server, query)
    wait_running(page, frames=3)
    if page.evaluate("quorveltPage.flightUnderWay()"):
        raise AssertionError("the page counts the title as a flight")
    past_the_title(page)
    page.key("ArrowLeft")
    since = back(page)
    event, _ = page.conn.wait_event("Page.javascriptDialogOpening", page.session, 10, since)
    if event["params"].get("type") != "beforeunload":
        raise AssertionError(f"Back opened {event['params']}")
    page.send("Page.handleJavaScriptDialog", {"accept": False})
    wait_more_frames(page, 10)
    if page.evaluate("quorveltPage.state") != "running" or query not in page.evaluate("location.search"):
        raise AssertionError("staying did not keep the flight")
    page.key("Escape")
    page.wait_for("quorveltPage.state === 'ended'", 30)
    since = back(page)
    page.conn.wait_event("Page.loadEventFired", page.session, 10, since)
    if page.evaluate("location.href") != "about:blank":
        raise AssertionError(f"Back after the flight's end stayed at {page.evaluate('location.href')}")
    with page.conn.lock:
        asked = [e for e in page.conn.events[since:] if e.get("method") == "Page.javascriptDialogOpening"]
    if asked:
        raise AssertionError("Back after the flight's end asked")


# The overlay canvas's lit pixels.
OVERLAY_LIT = ("(() => { const c = document.getElementById('overlay'); "
               "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; "
               "let n = 0; for (let i = 3; i < d.length; i += 4) { if (d[i] !== 0) { n++; } } return n; })()")


# True when the overlay canvas is opaque black at image point (x, y).
OVERLAY_DARK_AT = ("(() => { const c = document.getElementById('overlay'); "
                   "const d = c.getContext('2d').getImageData(Math.floor(%f * c.width / 320), "
                   "Math.floor(%f * c.height / 200), 1, 1).data; "
                   "return d[3] === 255 && d[0] + d[1] + d[2] === 0; })()")


def confirmations_over_the_picture(browser, server):
    """F6 (a snapshot), Caps Lock, and F8 off and on: the page draws each
    confirmation's own line on its overlay canvas, on its dark box just
    above the cockpit's panel; a line goes after its two seconds, and at once when F8 turns
    the confirmations off. The 320 x 200 frames are the native program's,
    frame for frame, all the while."""
    sit = situation(12, "G")
    native_dir = universe_copy("confirm-native")
    shutil.copy(sit, native_dir)
    shots, _ = native_frames(native_dir, [], ["G"], range(1, 400))

    page = open_page(browser, server, "?attract=0")
    wait_running(page)
    upload(page, [sit])
    page.navigate(server.url + "?args=G&clock=virtual")
    wait_running(page, frames=10)
    if page.evaluate("quorveltPage.overlaySegments.length") != 0 or page.evaluate(OVERLAY_LIT) != 0:
        raise AssertionError("a line over the picture before any key")
    lines = {}
    for key, what in (("F6", "the snapshot"), ("CapsLock", "Caps Lock"), ("F8", "F8 off"),
                      ("F8", "F8 on")):
        page.key(key)
        if what == "F8 off":
            page.wait_for("quorveltPage.overlaySegments.length === 0", 5)
            wait_more_frames(page, 3)
            if page.evaluate(OVERLAY_LIT) != 0:
                raise AssertionError("F8 off left lines on the overlay canvas")
            continue
        page.wait_for("quorveltPage.overlaySegments.length > 0", 5)
        wait_more_frames(page, 3)
        segments = page.evaluate("quorveltPage.overlaySegments")
        ys = [y for s in segments for y in (s[1], s[3])]
        xs = [x for s in segments for x in (s[0], s[2])]
        # Above the cockpit's panel (from row 156), clear of its readouts.
        if min(ys) < 120 or max(ys) > 156 or abs((min(xs) + max(xs)) / 2 - 160) > 4:
            raise AssertionError(f"the line after {what} is not just above the panel: "
                                 f"x {min(xs)}..{max(xs)}, y {min(ys)}..{max(ys)}")
        if page.evaluate(OVERLAY_LIT) < 100:
            raise AssertionError(f"the overlay canvas shows nothing after {what}")
        # The line stands on its dark box, as on the desktop: the box holds
        # the line, and the canvas is opaque black inside it away from it.
        boxes = page.evaluate("quorveltPage.overlayBackings")
        if not any(b[0] <= min(xs) and max(xs) <= b[2] and b[1] <= min(ys) and max(ys) <= b[3]
                   for b in boxes):
            raise AssertionError(f"the line after {what} has no box under it: {boxes}")
        dark = page.evaluate(OVERLAY_DARK_AT % (boxes[0][0] + 0.5, boxes[0][1] + 0.5))
        if not dark:
            raise AssertionError(f"the box under the line after {what} is not drawn dark")
        if str(segments) in lines.values():
            raise AssertionError(f"the line after {what} is the same as an earlier one")
        lines[what] = str(segments)
        expect_same(page, shots, f"with the line of {what} over the picture")
        page.wait_for("quorveltPage.overlaySegments.length === 0", 10)
        wait_more_frames(page, 3)
        if page.evaluate(OVERLAY_LIT) != 0:
            raise AssertionError(f"the line of {what} stayed on the overlay canvas")
    expect_same(page, shots, "after the lines")


def a_replay_runs_in_a_copy_of_the_folder(browser, server):
    """After a save and a file brought in, ?args=--play+ATTRACT.QRF still
    replays the attract flight as the same flight (the page replays in a
    scratch copy of the folder with the files the recording was made with),
    and the folder keeps the save; a recording made with a situation the
    folder lacks is refused with that file named."""
    page = open_page(browser, server, "?args=40+pixels+40+objects&attract=0")
    wait_running(page, frames=3)
    past_the_title(page)
    save_situation(page, "K")
    saved = folder_file(page, "QUORVELT.KIT")
    page.navigate(server.url + "?args=--play+ATTRACT.QRF+--fast")
    page.wait_for("quorveltPage.state === 'ended'", 120)
    text = page.evaluate("document.getElementById('text').textContent")
    if page.evaluate("quorveltPage.exitCode") != 0 or "the same flight" not in text:
        raise AssertionError(f"the replay after a save: {text[-400:]!r}")
    if folder_file(page, "QUORVELT.KIT") != saved:
        raise AssertionError("the replay changed the folder's save")

    # A flight recorded natively with situation H in its folder.
    native = universe_copy("recorded-with-h")
    shutil.copy(situation(1, "H"), native)
    script = native / "flight.script"
    script.write_text("quiet\nframe 30 key esc\n")
    run([NATIVE / "quorvelt_runner", "--record", native / "WITHH.QRF", native, script, "H"], cwd=native)
    upload(page, [native / "WITHH.QRF"])
    page.navigate(server.url + "?args=--play+WITHH.QRF+--fast")
    page.wait_for("quorveltPage.state === 'ended'", 60)
    text = page.evaluate("document.getElementById('text').textContent")
    if page.evaluate("quorveltPage.exitCode") == 0 or "QUORVELT.HIT is missing" not in text:
        raise AssertionError(f"the replay without QUORVELT.HIT: {text[-400:]!r}")


def remove_button(name):
    return ("[...document.querySelectorAll('#file-list li')].find((li) => "
            f"li.firstChild.textContent === {name!r}).querySelector('button.remove')")


def brought_in_files_can_be_removed(browser, server):
    """A file brought in counts in the storage line and can be removed: it
    goes from the folder and from what the browser keeps (a page opened
    afterwards lacks it), the line says less, and "Bring it back" returns
    it byte for byte. --record ../X.QRF is refused, naming it, exit 2."""
    sit = situation(1, "Z")
    page = open_page(browser, server, "?attract=0")
    wait_running(page)
    upload(page, [sit])
    before = page.evaluate("quorveltPage.folderBytes")
    line = page.evaluate("document.getElementById('storage').textContent")
    if "kept in this browser" not in line:
        raise AssertionError(f"the storage line says {line!r}")
    syncs = page.evaluate("quorveltPage.syncs")
    page.evaluate(remove_button("QUORVELT.ZIT") + ".click()")
    page.wait_for(f"quorveltPage.syncs > {syncs} && !quorveltPage.syncPending")
    if "QUORVELT.ZIT" in page.evaluate("Module.FS.readdir('/quorvelt')"):
        raise AssertionError("the removed file is still in the folder")
    if page.evaluate("quorveltPage.folderBytes") != before - sit.stat().st_size:
        raise AssertionError(f"the storage line did not drop by the file's {sit.stat().st_size} bytes")
    other = open_page(browser, server, "?attract=0", new_window=True)
    wait_running(other)
    if "QUORVELT.ZIT" in other.evaluate("Module.FS.readdir('/quorvelt')"):
        raise AssertionError("the browser still keeps the removed file")
    syncs = page.evaluate("quorveltPage.syncs")
    page.evaluate("[...document.querySelectorAll('#note button')].find((b) => "
                  "b.textContent === 'Bring it back').click()")
    page.wait_for(f"quorveltPage.syncs > {syncs} && !quorveltPage.syncPending")
    if folder_file(page, "QUORVELT.ZIT") != sit.read_bytes():
        raise AssertionError("the file brought back is not the one removed")
    other.wait_for("Module.FS.readdir('/quorvelt').includes('QUORVELT.ZIT')", 10)

    page.navigate(server.url + "?args=--record+../X.QRF+40+pixels+40+objects")
    page.wait_for("quorveltPage.state === 'ended'", 10)
    text = page.evaluate("document.getElementById('text').textContent")
    if page.evaluate("quorveltPage.exitCode") != 2 or "--record ../X.QRF" not in text:
        raise AssertionError(f"--record ../X.QRF: exit {page.evaluate('quorveltPage.exitCode')}, {text!r}")
    if page.evaluate("Module.FS.analyzePath('/X.QRF').exists"):
        raise AssertionError("a recording was made outside the folder")


def works_offline_once_loaded(browser, server):
    """With the server gone, a reload still brings the title."""
    page = open_page(browser, server)
    wait_running(page, frames=3)
    page.wait_for("navigator.serviceWorker.ready.then(() => caches.open('quorvelt'))"
                  ".then((c) => c.keys()).then((k) => k.length >= 6)", 30)
    server.stop()
    page.reload()
    wait_running(page, frames=3)


def main():
    cases = [("wasm_outputs_equal_native", wasm_outputs_equal_native, False),
             ("title_keys_and_restore", title_keys_and_restore, True),
             ("args_restore_and_save_survives_reload", args_restore_and_save_survives_reload, True),
             ("bad_definitions_show_the_message", bad_definitions_show_the_message, True),
             ("esc_fades_and_ends", esc_fades_and_ends, True),
             ("esc_with_the_pointer_held_only_lets_it_go", esc_with_the_pointer_held_only_lets_it_go, True),
             ("a_desktop_recording_replays_the_same", a_desktop_recording_replays_the_same, True),
             ("a_page_recording_with_shift_and_locks_replays_the_same",
              a_page_recording_with_shift_and_locks_replays_the_same, True),
             ("the_idle_title_plays_the_attract_flight", the_idle_title_plays_the_attract_flight, True),
             ("attract_page_parameter", attract_page_parameter, True),
             ("two_tabs_keep_each_others_saves", two_tabs_keep_each_others_saves, True),
             ("leaving_a_flight_asks_first", leaving_a_flight_asks_first, True),
             ("confirmations_over_the_picture", confirmations_over_the_picture, True),
             ("a_replay_runs_in_a_copy_of_the_folder", a_replay_runs_in_a_copy_of_the_folder, True),
             ("brought_in_files_can_be_removed", brought_in_files_can_be_removed, True),
             ("works_offline_once_loaded", works_offline_once_loaded, True)]
    only = os.environ.get("QUORVELT_WEB_CASE")
    passed = failed = 0
    for name, case, in_browser in cases:
        if only and only != name:
            continue
        start = time.monotonic()
        try:
            if in_browser:
                # A fresh browser profile (an empty IndexedDB) and server each.
                with Server(SITE) as server, Chromium() as browser:
                    case(browser, server)
            else:
                case()
            passed += 1
            print(f"PASS {name} ({time.monotonic() - start:.1f} s)", flush=True)
        except Exception as e:  # noqa: BLE001
            failed += 1
            print(f"FAIL {name}: {e}", flush=True)
            if os.environ.get("QUORVELT_WEB_TRACE"):
                traceback.print_exc()
    shutil.rmtree(SCRATCH, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
