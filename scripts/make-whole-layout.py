#!/usr/bin/python3
"""Writes one landscape layout that holds a widget of every type key, for the console
emulator's whole-layout mode (`zknet-emulator --layout`).

  scripts/make-whole-layout.py <output.xml> [--places <places.tsv>]

Every widget kind of both families ("zknet_*" and "tsl_zknet_*"), the general ones (text,
rectangle, image, clock, tab container, with a console-linked widget on each of its two
tabs) and one widget of a type key that no class claims (the placeholder) sit in a grid of
8 x 4 cells. Each console-linked widget asks for paths of its own, so that every object the
emulator makes for them is linked by one widget only. The configuration's version (1.0.0,
before units were stated) makes the application put every widget on the unit it downloaded
the configuration from.

With --places the script also writes one line per widget: its id, type key, caption and
its rectangle as fractions of the layout (x, y, width, height; a widget on a tab as
fractions of the whole layout too), then the tab it is on (0 for none). The end-to-end test
and scripts/screenshot-whole-layout.sh read that file.
"""

import base64
import struct
import sys
import zlib
from xml.sax.saxutils import quoteattr

COLUMNS = 8
ROWS = 4
UNKNOWN_KEY = "zknet_unheard_of"

# (type key, caption, attributes), one per grid cell in reading order. The tab container's
# cell is followed by the widgets of its tabs (see TAB_WIDGETS).
WIDGETS = [
    ("zknet_button", "Mute 1", {"function": "mute", "channelType": "ip", "channelNumber": "1"}),
    ("zknet_fader", "Fader 2", {"levelType": "mainlevel", "channelType": "ip",
                                "channelNumber": "2"}),
    ("zknet_rotary", "Pan 3", {"controlType": "pan", "levelType": "mainlevel",
                               "channelType": "ip", "channelNumber": "3"}),
    ("zknet_meter", "Meter 4", {"meterType": "postdelay", "channelType": "ip",
                                "channelNumber": "4"}),
    ("zknet_chrom_meter", "Chromatic 5", {"meterType": "postdelay", "channelType": "ip",
                                          "channelNumber": "5"}),
    ("zknet_grmeter", "Comp 6", {"channelNumber": "6"}),
    ("zknet_led", "LED 7", {"function": "mute", "channelType": "ip", "channelNumber": "7"}),
    ("zknet_panel_led", "Panel LED 8", {"function": "mute", "channelType": "ip",
                                        "channelNumber": "8"}),
    ("zknet_text", "Name 9", {"function": "channelname", "channelType": "ip",
                              "channelNumber": "9"}),
    ("zknet_source_sel", "Source 2", {"sourceNumber": "2"}),
    ("tsl_zknet_button", "Device", {"function": "device_control", "device": "1",
                                    "deviceControl": "1"}),
    ("tsl_zknet_button", "Zone source", {"function": "sourcesel", "zoneSelector": "3",
                                         "zoneSource": "2"}),
    ("tsl_zknet_fader", "Zone 1", {"levelType": "mainlevel", "channelType": "zone",
                                   "channelNumber": "1"}),
    ("tsl_zknet_rotary", "Zone 2", {"channelType": "zone", "channelNumber": "2"}),
    ("tsl_zknet_meter", "Zone meter 3", {"channelNumber": "3"}),
    ("tsl_zknet_chrom_meter", "Chromatic 4", {"channelNumber": "4"}),
    ("tsl_zknet_grmeter", "Limiter 5", {"channelNumber": "5"}),
    ("tsl_zknet_led", "Tessel LED", {"function": "mute", "channelType": "ip",
                                     "channelNumber": "11"}),
    ("tsl_zknet_panel_led", "Tessel panel LED", {}),
    ("tsl_zknet_text", "Name 12", {"function": "channelname", "channelType": "ip",
                                   "channelNumber": "12"}),
    ("tsl_zknet_source_sel", "Zone 4 source", {"zone": "4"}),
    ("tsl_zknet_rooms", "Rooms", {}),
    ("tsl_zknet_peq", "EQ", {}),
    ("text", "Text", {"text": "Whole layout", "textColour": "#ffffff",
                      "backgroundColour": "#2a303a", "borderColour": "#00ffffff", "radius": "0",
                      "fixedBorderSize": "1", "borderSize": "1", "margin": "0.02",
                      "textAlignment": "center", "textVerticalAlignment": "center",
                      "textFont": "lato", "fitMode": "scaleToFit", "wrapMode": "noWrap",
                      "fontSize": "16"}),
    ("rect", "Rectangle", {"colour": "#3c6e9f", "radius": "0.1", "borderColour": "#ffffff",
                           "borderSize": "2"}),
    ("image", "Image", {"resourceId": "1", "colour": "#D7D6D5", "opacity": "100",
                        "useImageAspectRatio": "no"}),
    ("datetime", "Clock", {}),
    (UNKNOWN_KEY, "Unknown", {}),
    ("tab_container", "Tabs", {"numTabs": "2", "defaultTab": "1", "tabPosition": "top",
                               "tabOnColour": "#ffffff", "tabOffColour": "#b16c6c6c",
                               "textOnColour": "#000000", "textOffColour": "#ffffff",
                               "onImageResourceId": "_basic", "offImageResourceId": "_basic"}),
]
# The tab container's tabs, each with one console-linked widget filling most of it.
TAB_WIDGETS = [
    ("First", "zknet_button", "Mute 13", {"function": "mute", "channelType": "ip",
                                          "channelNumber": "13"}),
    ("Second", "zknet_fader", "Fader 14", {"levelType": "mainlevel", "channelType": "ip",
                                           "channelNumber": "14"}),
]
# The tab container takes two cells side by side.
TAB_CELLS = 2
# A child's rectangle inside a tab, as fractions of the container (the tab bar is on top).
TAB_CHILD = (0.1, 0.3, 0.8, 0.65)


def png(width, height, rgb):
    """A small PNG of two colours in stripes."""
    rows = b""
    for y in range(height):
        colour = rgb if (y // 4) % 2 == 0 else (255, 255, 255)
        rows += b"\x00" + bytes(colour) * width
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def element(fields):
    return "<Widget " + " ".join("%s=%s" % (k, quoteattr(v)) for k, v in fields.items())


def base_fields(widget_id, key, caption, rect):
    x, y, w, h = rect
    fields = {
        "id": str(widget_id), "type": key,
        "x": "%.4f" % x, "y": "%.4f" % y, "width": "%.4f" % w, "height": "%.4f" % h,
        "z": "0", "group": "", "contentSizeMode": "fill", "positionLock": "0",
    }
    if key.startswith("zknet_") or key.startswith("tsl_zknet_"):
        # LEDs write their text large beside the lamp: they get none.
        text = "" if key.endswith("zknet_led") else caption
        fields.update({"unitId": "0", "text": text, "textLabel": ""})
    return fields


def main():
    args = sys.argv[1:]
    places_path = None
    if "--places" in args:
        i = args.index("--places")
        if i + 1 >= len(args):
            sys.exit(__doc__)
        places_path = args[i + 1]
        del args[i:i + 2]
    if len(args) != 1:
        sys.exit(__doc__)
    width = 1.0 / COLUMNS
    height = 1.0 / ROWS
    margin = 0.006
    lines = []
    places = []
    cell = 0
    next_id = 1
    for key, caption, attributes in WIDGETS:
        column, row = cell % COLUMNS, cell // COLUMNS
        cells = TAB_CELLS if key == "tab_container" else 1
        cell += cells
        rect = (column * width + margin, row * height + margin,
                cells * width - 2 * margin, height - 2 * margin)
        fields = base_fields(next_id, key, caption, rect)
        fields.update(attributes)
        places.append((next_id, key, caption, rect, 0))
        next_id += 1
        if key != "tab_container":
            lines.append(element(fields) + "/>")
            continue
        lines.append(element(fields) + ">")
        for tab, (tab_name, child_key, child_caption, child_attributes) in enumerate(TAB_WIDGETS):
            lines.append("<Tab tabName=%s>" % quoteattr(tab_name))
            child = base_fields(next_id, child_key, child_caption, TAB_CHILD)
            child.update(child_attributes)
            lines.append(element(child) + "/>")
            lines.append("</Tab>")
            cx, cy, cw, ch = TAB_CHILD
            places.append((next_id, child_key, child_caption,
                           (rect[0] + cx * rect[2], rect[1] + cy * rect[3], cw * rect[2],
                            ch * rect[3]), tab + 1))
            next_id += 1
        lines.append("</Widget>")
    if cell > COLUMNS * ROWS:
        sys.exit("error: %d cells do not fit the grid" % cell)
    image = base64.b64encode(png(32, 32, (110, 255, 54))).decode("ascii")
    text = "\n".join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<SurfexControllerConfig version="1.0.0" screensaverActive="false" '
        'screensaverAutoExit="false" screensaverTimeout="10" screensaverPIN="" '
        'autoLogout="false" autoLogoutTime="30">',
        "<UIOptions/>", "<Units/>", "<Layouts>",
        '<Layout name="Whole layout" orientation="2" screensaver="0" fixedAspectRatio="0" '
        'aspectRatio1="1" aspectRatio2="1" allUsers="1" users="" desktop="1" phone="0" '
        'tablet="1" allScenes="1" scenes="">',
        '<Widget id="%d" type="rect" x="0" y="0" width="1" height="1" z="0" group="" '
        'contentSizeMode="fill" positionLock="0" colour="#1d2128" radius="0"/>' % next_id,
    ] + lines + [
        "</Layout>", "</Layouts>", "<Resources>", '<ResourceGroup name="Images">',
        '<Resource id="1" type="image" name="Stripes.png" subtype="png" tags="">%s</Resource>'
        % image,
        "</ResourceGroup>", "</Resources>", "</SurfexControllerConfig>", ""])
    with open(args[0], "w", encoding="utf-8") as out:
        out.write(text)
    if places_path:
        with open(places_path, "w", encoding="utf-8") as out:
            for widget_id, key, caption, (x, y, w, h), tab in places:
                out.write("%d\t%s\t%s\t%.4f\t%.4f\t%.4f\t%.4f\t%d\n"
                          % (widget_id, key, caption, x, y, w, h, tab))


if __name__ == "__main__":
    main()
