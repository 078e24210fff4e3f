#!/usr/bin/python3
"""Photographs every page of the demo in the real program, in real windows.

Run through scripts/screenshots.sh, which builds the program and gives this script a
private X server (Xvfb, xcb, OpenGL through Mesa) inside a private network namespace.
For each window size the program starts with fresh settings, the demo is started from
the login page and each tab of the layout the window's orientation shows is chosen in
turn and photographed with ImageMagick's import:

  <out>/demo-<W>x<H>-tab<n>.png         the window as it shows the tab
  <out>/demo-<W>x<H>-tab<n>-masked.png  the same with what moves on its own (the demo's
                                        meters, clocks) painted over in grey

With --compare <folder> the masked pictures are compared with those of an earlier run
(ImageMagick's compare, 10 % colour tolerance); a page whose pictures differ in more
than --tolerance of their pixels is reported and the script fails. It also fails when
the program printed a QML problem or a page could not be photographed.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONFIG = os.path.join(ROOT, "qml", "Assets", "demo", "DemoMode.xml")
MENU_BAR = 25
MOVING = {"zknet_meter", "zknet_grmeter", "zknet_chrom_meter", "tsl_zknet_meter",
          "tsl_zknet_grmeter", "tsl_zknet_chrom_meter", "datetime"}
QML_PROBLEM = re.compile(
    r"qrc:/|Error creating|TypeError|ReferenceError|Binding loop|QML |Cannot open")


def run(*command, check=True):
    result = subprocess.run(command, capture_output=True, text=True, timeout=60)
    if check and result.returncode != 0:
        raise RuntimeError(f"{command[0]} failed: {result.stderr.strip()}")
    return result.stdout


def box(element, parent):
    """The element's place in pixels inside the parent box (x, y, width, height)."""
    x, y, w, h = parent
    a = element.attrib
    return (x + float(a["x"]) * w, y + float(a["y"]) * h, float(a["width"]) * w,
            float(a["height"]) * h)


def read_layout(orientation):
    """The first layout of the orientation ("2" landscape, "1" portrait)."""
    for layout in ElementTree.parse(CONFIG).getroot().iter("Layout"):
        if layout.get("orientation") == orientation:
            return layout
    raise RuntimeError(f"no layout of orientation {orientation} in {CONFIG}")


def pages(layout, width, height):
    """Per tab of the layout's tab container: the point of its button and the boxes of
    the widgets shown with it that move on their own."""
    content = (0.0, float(MENU_BAR), float(width), float(height - MENU_BAR))
    top = [w for w in layout.findall("Widget")]
    always = [box(w, content) for w in top if w.get("type") in MOVING]
    containers = [w for w in top if w.get("type") == "tab_container"]
    if not containers:
        return [((width // 2, height // 2), always)]
    container = containers[0]
    place = box(container, content)
    # The tab row is a tenth of the container's height (at least 12 pixels), at the top.
    row = max(12.0, 0.1 * place[3])
    area = (place[0], place[1] + row, place[2], place[3] - row)
    tabs = container.findall("Tab")
    result = []
    for index, tab in enumerate(tabs):
        button = (round(place[0] + (index + 0.5) * place[2] / len(tabs)),
                  round(place[1] + row / 2))
        moving = [box(w, area) for w in tab.iter("Widget") if w.get("type") in MOVING]
        result.append((button, always + moving))
    return result


class Program:
    """The program in a home of its own with fresh settings (licence taken as read)."""

    def __init__(self, binary, log):
        self.home = tempfile.mkdtemp(prefix="surfex-shots-")
        config = os.path.join(self.home, "config", "Zenkor")
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(config)
        os.makedirs(runtime, mode=0o700)
        with open(os.path.join(config, "Surfex App.conf"), "w", encoding="utf-8") as handle:
            handle.write("[General]\nEU=true\n")
        environment = dict(os.environ, HOME=self.home,
                           XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                           XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb",
                           QSG_RHI_BACKEND="opengl")
        environment.pop("QT_QUICK_BACKEND", None)
        self.log = open(log, "w", encoding="utf-8")
        try:
            self.process = subprocess.Popen([binary], env=environment, stdout=self.log,
                                            stderr=subprocess.STDOUT)
        except OSError:
            self.log.close()
            shutil.rmtree(self.home, ignore_errors=True)
            raise
        self.log_path = log

    def window(self):
        for _ in range(200):
            if self.process.poll() is not None:
                break
            found = run("xdotool", "search", "--onlyvisible", "--name", "^Surfex App$",
                        check=False).split()
            if found:
                return found[0]
            time.sleep(0.1)
        raise RuntimeError("the program showed no window")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def problems(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as handle:
            return [line.rstrip() for line in handle if QML_PROBLEM.search(line)]


def click(window, x, y):
    run("xdotool", "mousemove", "--window", window, "--sync", str(x), str(y), "click", "1")


def photograph(window, path):
    if os.path.exists(path):
        os.remove(path)
    run("import", "-window", window, path)


def mask(source, target, boxes):
    draw = []
    for x, y, w, h in boxes:
        draw += ["-draw", f"rectangle {int(x) - 2},{int(y) - 2} {int(x + w) + 2},{int(y + h) + 2}"]
    run("convert", source, "-fill", "#808080", *draw, target)


def differing_share(a, b):
    """The share of pixels that differ by more than the tolerance; 1 for other sizes."""
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", a, b, "null:"],
                            capture_output=True, text=True, timeout=60)
    if result.returncode > 1:
        return 1.0
    pixels = float(result.stderr.split()[0])
    size = run("identify", "-format", "%w %h", a).split()
    return pixels / (int(size[0]) * int(size[1]))


def shoot(binary, out, width, height):
    """Photographs each tab at this window size; the pictures and the QML problems."""
    program = Program(binary, os.path.join(out, f"program-{width}x{height}.log"))
    shots = []
    try:
        window = program.window()
        run("xdotool", "windowmove", "--sync", window, "0", "0")
        run("xdotool", "windowsize", "--sync", window, str(width), str(height))
        time.sleep(1.5)
        # The login page: the demo row is the first of the unit picker's eight rows
        # (28 % to 68 % of the content's height), "Start Demo" sits at 92.5 %.
        content = height - MENU_BAR
        click(window, width // 2, MENU_BAR + round(content * (0.28 + 0.4 / 16)))
        time.sleep(0.3)
        click(window, width // 2, MENU_BAR + round(content * 0.925))
        time.sleep(4.0)
        layout = read_layout("2" if width >= height else "1")
        for index, (button, moving) in enumerate(pages(layout, width, height)):
            click(window, *button)
            # The views re-rasterise their pictures up to a second after a change.
            time.sleep(1.6)
            name = f"demo-{width}x{height}-tab{index + 1}"
            path = os.path.join(out, name + ".png")
            photograph(window, path)
            mask(path, os.path.join(out, name + "-masked.png"), moving)
            shots.append(name)
    finally:
        program.stop()
    return shots, program.problems()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "bin", "surfex-app"))
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "screenshots", "demo"))
    parser.add_argument("--sizes", default="1024x768,768x1024",
                        help="window sizes, comma-separated (default 1024x768,768x1024)")
    parser.add_argument("--compare", help="folder of an earlier run to compare with")
    parser.add_argument("--tolerance", type=float, default=0.005,
                        help="share of differing pixels a page may have (default 0.005)")
    arguments = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("no DISPLAY: run this through scripts/screenshots.sh", file=sys.stderr)
        return 2
    os.makedirs(arguments.out, exist_ok=True)
    failed = False
    for size in arguments.sizes.split(","):
        width, height = (int(part) for part in size.split("x"))
        try:
            shots, problems = shoot(arguments.program, arguments.out, width, height)
        except (OSError, RuntimeError, subprocess.TimeoutExpired) as error:
            print(f"ERROR: {width}x{height}: {error}")
            failed = True
            continue
        for line in problems:
            print(f"ERROR: {width}x{height}: the program reported: {line}")
            failed = True
        for name in shots:
            print(os.path.join(arguments.out, name + ".png"))
            if arguments.compare:
                earlier = os.path.join(arguments.compare, name + "-masked.png")
                if not os.path.exists(earlier):
                    print(f"ERROR: {name}: no earlier picture {earlier}")
                    failed = True
                    continue
                share = differing_share(os.path.join(arguments.out, name + "-masked.png"),
                                        earlier)
                verdict = "differs" if share > arguments.tolerance else "same"
                print(f"  {verdict}: {share * 100:.2f} % of its pixels differ")
                failed = failed or share > arguments.tolerance
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
