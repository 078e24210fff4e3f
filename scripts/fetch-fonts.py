#!/usr/bin/python3
"""Fetches the built-in fonts and stores them as TrueType files with their licences.

Run once by hand when the font set changes; its outputs are committed, so the build
itself needs no network. Lato (regular and bold) comes from Debian's fonts-lato; the
other families come from pinned @fontsource packages of the npm registry, whose regular
latin WOFF2 files are converted to TrueType with fonttools.

Needs: npm, python3-fonttools, python3-brotli, fonts-lato.

Outputs, under qml/Assets/fonts/:
  <code>.ttf              one file per font code (plus lato-bold.ttf)
  licences/<code>.txt     the licence file shipped with that font
  FontList.js             the font list of the about page (code, family, licence) and the
                          full text of the SIL Open Font License as openFontLicence

With --list-only, only FontList.js is written again, from the committed files.
"""

import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

from fontTools.ttLib import TTFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "qml", "Assets", "fonts")

# code, npm package, pinned version, file stem inside the package's files/ folder
NPM_FONTS = [
    ("amaticsc", "@fontsource/amatic-sc", "5.3.0", "amatic-sc"),
    ("andada", "@fontsource/andada-pro", "5.3.0", "andada-pro"),
    ("anticsans", "@fontsource/antic", "5.2.8", "antic"),
    ("belgrano", "@fontsource/belgrano", "5.3.0", "belgrano"),
    ("blackhansans", "@fontsource/black-han-sans", "5.3.0", "black-han-sans"),
    ("breeserif", "@fontsource/bree-serif", "5.3.0", "bree-serif"),
    ("crimsontext", "@fontsource/crimson-text", "5.3.0", "crimson-text"),
    ("encodesans", "@fontsource/encode-sans", "5.3.0", "encode-sans"),
    ("exo2", "@fontsource/exo-2", "5.3.0", "exo-2"),
    ("fjordone", "@fontsource/fjord-one", "5.3.0", "fjord-one"),
    ("glegoo", "@fontsource/glegoo", "5.3.0", "glegoo"),
    ("ibmplexmono", "@fontsource/ibm-plex-mono", "5.3.0", "ibm-plex-mono"),
    ("koho", "@fontsource/koho", "5.3.0", "koho"),
    ("martelsans", "@fontsource/martel-sans", "5.3.0", "martel-sans"),
    ("mina", "@fontsource/mina", "5.3.0", "mina"),
    ("poiretone", "@fontsource/poiret-one", "5.3.0", "poiret-one"),
    ("shadowsintolight", "@fontsource/shadows-into-light", "5.3.0", "shadows-into-light"),
]

DEBIAN_LATO = [
    ("lato", "/usr/share/fonts/truetype/lato/Lato-Regular.ttf"),
    ("lato-bold", "/usr/share/fonts/truetype/lato/Lato-Bold.ttf"),
]
DEBIAN_LATO_LICENCE = "/usr/share/doc/fonts-lato/copyright"

# Files whose name table misnames the family (the packaged regular instance of a
# variable font keeps the name of the font's first instance): the family as
# published, for the about page.
PUBLISHED_FAMILY = {"encodesans": "Encode Sans"}


def name_record(font, name_id):
    record = font["name"].getName(name_id, 3, 1, 0x409) or font["name"].getName(name_id, 1, 0, 0)
    return str(record) if record is not None else ""


def describe(code, path, source, licence_file):
    font = TTFont(path)
    family = PUBLISHED_FAMILY.get(code) or name_record(font, 16) or name_record(font, 1)
    with open(licence_file, encoding="utf-8", errors="replace") as handle:
        licence_text = handle.read()
    licence = "SIL Open Font License 1.1" if "OPEN FONT LICENSE" in licence_text.upper() \
        or "OFL" in licence_text else "see licence text"
    return {
        "code": code,
        "family": family,
        "copyright": name_record(font, 0),
        "licence": licence,
        "source": source,
    }


def sources():
    found = {code: "Debian fonts-lato" for code, _ in DEBIAN_LATO}
    for code, package, version, _ in NPM_FONTS:
        found[code] = f"npm {package} {version} (latin, regular)"
    return found


def open_font_licence_text():
    """The licence itself, as the npm packages ship it below their copyright lines."""
    with open(os.path.join(OUT, "licences", "breeserif.txt"), encoding="utf-8") as handle:
        lines = handle.read().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("SIL OPEN FONT LICENSE"))
    return "\n".join(lines[start:]).strip() + "\n"


def write_font_list():
    entries = []
    for code, source in sorted(sources().items()):
        entries.append(describe(code, os.path.join(OUT, f"{code}.ttf"), source,
                                os.path.join(OUT, "licences", f"{code}.txt")))
    with open(os.path.join(OUT, "FontList.js"), "w", encoding="utf-8") as handle:
        handle.write("// The built-in fonts with their licences, as the about page lists them.\n")
        handle.write("// Written by scripts/fetch-fonts.py.\n.pragma library\n\n")
        handle.write("var fontList = ")
        handle.write(json.dumps(entries, indent=4, ensure_ascii=False))
        handle.write(";\n\nvar openFontLicence = ")
        handle.write(json.dumps(open_font_licence_text(), ensure_ascii=False))
        handle.write(";\n")


def fetch_npm(code, package, version, stem, work):
    subprocess.run(["npm", "pack", "--silent", f"{package}@{version}"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    tarball = os.path.join(work, f"{package[1:].replace('/', '-')}-{version}.tgz")
    with tarfile.open(tarball) as archive:
        woff2 = archive.extractfile(f"package/files/{stem}-latin-400-normal.woff2")
        licence = archive.extractfile("package/LICENSE")
        woff2_path = os.path.join(work, f"{code}.woff2")
        with open(woff2_path, "wb") as handle:
            handle.write(woff2.read())
        licence_path = os.path.join(OUT, "licences", f"{code}.txt")
        with open(licence_path, "wb") as handle:
            handle.write(licence.read())
    font = TTFont(woff2_path)
    font.flavor = None
    font.save(os.path.join(OUT, f"{code}.ttf"))


def main():
    if "--list-only" not in sys.argv:
        os.makedirs(os.path.join(OUT, "licences"), exist_ok=True)
        for code, path in DEBIAN_LATO:
            shutil.copyfile(path, os.path.join(OUT, f"{code}.ttf"))
            shutil.copyfile(DEBIAN_LATO_LICENCE, os.path.join(OUT, "licences", f"{code}.txt"))
        with tempfile.TemporaryDirectory() as work:
            for code, package, version, stem in NPM_FONTS:
                fetch_npm(code, package, version, stem, work)
                print(code)
    write_font_list()
    return 0


if __name__ == "__main__":
    sys.exit(main())
