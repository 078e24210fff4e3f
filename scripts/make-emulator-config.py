#!/usr/bin/python3
"""Writes the configuration that scripts/try-emulator.sh serves by default.

  scripts/make-emulator-config.py <DemoMode.xml> <output.xml>

It is the demo configuration, whose version (1.0.0, before units were stated) makes the
application put every widget on the unit it downloaded the configuration from: the
emulated console. The first tab container of each layout gets one tab more, "Console",
with one widget of every console-linked kind the demo does not show, so that each kind
asks the emulator for its paths and links (the emulator runs in its whole-layout mode). The
tab is laid out as a console page: each widget in a cell shaped like its kind, white
captions above, light text on the dark page (dark text in the source selector's white box).
"""

import re
import sys
from xml.sax.saxutils import quoteattr

# Light text on the demo's dark page, for every widget that writes any.
LIGHT = {"textColour": "#ffffff"}
# Dark text, for the widgets that draw a light box of their own.
DARK = "#14171c"
# (type key, caption on the widget or "", attributes, rectangle on the tab as x, y, width,
# height): the "Console" tab laid out as a console page is, each widget in a cell of the
# shape of its kind (faders and meters tall and narrow, rotaries, lamps and chromatic meters
# square, buttons wider than high, texts, selectors, the rooms panel and the EQ wide), with
# its caption in a text widget above it (CAPTIONS).
CONSOLE_WIDGETS = [
    # Levels: a fader and its meter, the two gain-reduction meters.
    # Each meter's scale is written to its right: the last one ends inside the panel.
    ("tsl_zknet_fader", "", {"levelType": "mainlevel", "channelType": "zone",
                             "channelNumber": "1"}, (0.015, 0.13, 0.062, 0.8)),
    ("tsl_zknet_meter", "", {"channelNumber": "1"}, (0.098, 0.13, 0.02, 0.8)),
    ("zknet_grmeter", "", {"channelNumber": "1"}, (0.14, 0.13, 0.016, 0.8)),
    ("tsl_zknet_grmeter", "", {"channelNumber": "1"}, (0.19, 0.13, 0.016, 0.8)),
    # Rotaries.
    ("zknet_rotary", "", {"controlType": "pan", "levelType": "mainlevel", "channelType": "ip",
                          "channelNumber": "1"}, (0.255, 0.13, 0.09, 0.15)),
    ("tsl_zknet_rotary", "", {"channelType": "zone", "channelNumber": "2"},
     (0.255, 0.4, 0.09, 0.15)),
    # Lamps and chromatic meters.
    ("zknet_led", "", {"function": "mute", "channelType": "ip", "channelNumber": "1"},
     (0.38, 0.13, 0.06, 0.1)),
    ("tsl_zknet_led", "", {"function": "mute", "channelType": "ip", "channelNumber": "1"},
     (0.38, 0.4, 0.06, 0.1)),
    ("zknet_chrom_meter", "", {"meterType": "postdelay", "channelType": "ip",
                               "channelNumber": "1"}, (0.475, 0.13, 0.07, 0.117)),
    ("tsl_zknet_chrom_meter", "", {"channelNumber": "1"}, (0.475, 0.4, 0.07, 0.117)),
    # Buttons, their captions on them: a button's text grows with the smaller of its
    # width and height, so buttons wider than high leave their longest captions room.
    ("zknet_button", "PAFL clear", {"function": "paflclear", "paflChannelNumber": "1"},
     (0.25, 0.675, 0.11, 0.09)),
    ("tsl_zknet_button", "Paging", {"function": "paging", "channelNumber": "1",
                                    "pagingDestChannels": "1,2"}, (0.37, 0.675, 0.11, 0.09)),
    ("tsl_zknet_button", "Device", {"function": "device_control", "device": "1",
                                    "deviceControl": "1"}, (0.49, 0.675, 0.11, 0.09)),
    ("tsl_zknet_button", "Play", {"function": "playback", "playbackTrack": "1"},
     (0.25, 0.835, 0.11, 0.09)),
    ("tsl_zknet_button", "Zone source", {"function": "sourcesel", "zoneSelector": "1",
                                         "zoneSource": "2"}, (0.37, 0.835, 0.11, 0.09)),
    # Texts and the zone source selector.
    ("zknet_text", "", {"function": "channelname", "channelType": "ip", "channelNumber": "1",
                        "backgroundColour": "#2a303a", "borderColour": "#3a414d"},
     (0.6, 0.13, 0.18, 0.09)),
    ("tsl_zknet_text", "", {"function": "playback", "backgroundColour": "#2a303a",
                            "borderColour": "#3a414d"}, (0.8, 0.13, 0.18, 0.09)),
    # The selector's box is white: its source's name and "OK" in dark text, of the
    # demo selectors' fixed size (a scaled name would fill the box under its arrows).
    ("tsl_zknet_source_sel", "", {"zone": "1", "textColour": DARK, "scaleMode": "fixed",
                                  "fontSize": "20", "textFont": "lato", "confirmText": "OK"},
     (0.6, 0.32, 0.38, 0.14)),
    # The rooms panel and the EQ.
    ("tsl_zknet_rooms", "", {}, (0.62, 0.56, 0.17, 0.39)),
    ("tsl_zknet_peq", "", {}, (0.8, 0.56, 0.18, 0.39)),
    # Panel LEDs drive a unit's front panel and draw nothing: a small corner.
    ("zknet_panel_led", "", {"function": "mute", "channelType": "ip", "channelNumber": "2"},
     (0.96, 0.005, 0.015, 0.02)),
    ("tsl_zknet_panel_led", "", {}, (0.98, 0.005, 0.015, 0.02)),
]
# (caption, rectangle): white captions above the widgets, as the demo's tabs have them.
CAPTIONS = [
    ("Zone 1", (0.01, 0.04, 0.11, 0.07)),
    ("GR", (0.13, 0.04, 0.1, 0.07)),
    ("Pan", (0.25, 0.04, 0.1, 0.07)),
    ("Zone 2", (0.25, 0.31, 0.1, 0.07)),
    ("LED", (0.37, 0.04, 0.08, 0.07)),
    ("LED 2", (0.365, 0.31, 0.09, 0.07)),
    ("Chroma", (0.465, 0.04, 0.09, 0.07)),
    ("Chroma 2", (0.46, 0.31, 0.1, 0.07)),
    ("Name", (0.6, 0.04, 0.18, 0.07)),
    ("Track", (0.8, 0.04, 0.18, 0.07)),
    ("Zone 1 source", (0.6, 0.24, 0.38, 0.07)),
    ("Rooms", (0.62, 0.48, 0.17, 0.07)),
    ("EQ", (0.8, 0.48, 0.18, 0.07)),
]
BACKGROUNDS = [(0.01, 0.03, 0.23, 0.94), (0.245, 0.03, 0.345, 0.57), (0.245, 0.62, 0.365, 0.35),
               (0.595, 0.03, 0.395, 0.94)]


# The landscape tab's two halves (left of SPLIT: levels, rotaries, lamps and buttons; right of
# it: texts, the selector, the rooms panel and the EQ), stacked in a portrait layout's tab, so
# that each keeps about its shape in a window taller than wide.
SPLIT = 0.595


def portrait(rect):
    x, y, w, h = rect
    if x < SPLIT:
        return (x / SPLIT, y / 2, w / SPLIT, h / 2)
    return ((x - SPLIT) / (1 - SPLIT), 0.5 + y / 2, w / (1 - SPLIT), h / 2)


def geometry(rect):
    x, y, w, h = rect
    return {"x": "%.4f" % x, "y": "%.4f" % y, "width": "%.4f" % w, "height": "%.4f" % h,
            "z": "0", "group": "", "contentSizeMode": "fill", "positionLock": "0"}


def element(widget_id, key, rect, attributes):
    fields = {"id": str(widget_id), "type": key}
    fields.update(geometry(rect))
    fields.update(attributes)
    return "<Widget " + " ".join("%s=%s" % (k, quoteattr(v)) for k, v in fields.items()) + "/>"


def console_tab(first_id, tall=False):
    place = portrait if tall else (lambda rect: rect)
    out = ['<Tab tabName="Console">']
    next_id = first_id
    for rect in BACKGROUNDS:
        out.append(element(next_id, "rect", place(rect), {
            "colour": "#1d2128", "radius": "0.04", "colourMode": "gradient",
            "gradientMode": "t-b", "gradientStartColour": "#2a303a",
            "gradientEndColour": "#14171c", "borderColour": "#3a414d", "borderSize": "1"}))
        next_id += 1
    for caption, rect in CAPTIONS:
        out.append(element(next_id, "text", place(rect), {
            "text": caption, "textColour": "#ffffff", "backgroundColour": "#00ffffff",
            "borderColour": "#00ffffff", "radius": "0", "fixedBorderSize": "1",
            "borderSize": "1", "margin": "0.02", "textAlignment": "center",
            "textVerticalAlignment": "center", "textFont": "lato", "fitMode": "fixed",
            "wrapMode": "noWrap", "fontSize": "16"}))
        next_id += 1
    for key, caption, attributes, rect in CONSOLE_WIDGETS:
        fields = {"unitId": "0", "text": caption, "textLabel": ""}
        fields.update(LIGHT)
        fields.update(attributes)
        out.append(element(next_id, key, place(rect), fields))
        next_id += 1
    out.append("</Tab>")
    return "\n".join(out) + "\n", next_id


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as source:
        text = source.read()
    version = re.search(r'<SurfexControllerConfig version="(\d+)\.(\d+)', text)
    if not version or (int(version.group(1)), int(version.group(2))) >= (1, 3):
        sys.exit("error: %s is not a configuration from before 1.3.0" % sys.argv[1])
    # One tab more in the first tab container of every layout; its ids follow the largest.
    next_id = max(int(n) for n in re.findall(r'<Widget id="(\d+)"', text)) + 1
    layouts = text.split("</Layout>")
    for n, layout in enumerate(layouts[:-1]):
        match = re.search(r'(<Widget [^>]*type="tab_container"[^>]*numTabs=")(\d+)(")', layout)
        if not match:
            continue
        layout = layout[:match.start()] + match.group(1) + str(int(match.group(2)) + 1) \
            + match.group(3) + layout[match.end():]
        # The container's last tab ends before the container does.
        start = layout.index(match.group(1))
        end = layout.find("</Tab>\n</Widget>", start)
        if end < 0:
            continue
        end += len("</Tab>\n")
        # A portrait layout (orientation 1) gets the tab's halves stacked.
        tall = re.search(r'<Layout [^>]*orientation="1"', layout) is not None
        tab, next_id = console_tab(next_id, tall)
        layout = layout[:end] + tab + layout[end:]
        layouts[n] = layout
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write("</Layout>".join(layouts))


if __name__ == "__main__":
    main()
