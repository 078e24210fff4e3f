#!/usr/bin/python3
"""Writes the configuration that scripts/try-emulator.sh serves by default.

  scripts/make-emulator-config.py <DemoMode.xml> <output.xml>

It is the demo configuration, whose version (1.0.0, before units were stated) makes the
application put every widget on the unit it downloaded the configuration from: the
emulated console. The first tab container of each layout gets one tab more, "Console",
with one widget of every console-linked kind the demo does not show, so that each kind
asks the emulator for its paths and links (the emulator runs in its whole-layout mode).
"""

import re
import sys
from xml.sax.saxutils import quoteattr

# (type key, caption, attributes): one widget per cell of the "Console" tab.
CONSOLE_WIDGETS = [
    ("zknet_led", "LED", {"function": "mute", "channelType": "ip", "channelNumber": "1"}),
    ("zknet_panel_led", "Panel LED", {"function": "mute", "channelType": "ip",
                                      "channelNumber": "2"}),
    ("zknet_rotary", "Pan", {"controlType": "pan", "levelType": "mainlevel",
                             "channelType": "ip", "channelNumber": "1"}),
    ("zknet_grmeter", "Comp", {"channelNumber": "1"}),
    ("zknet_chrom_meter", "Chromatic", {"meterType": "postdelay", "channelType": "ip",
                                        "channelNumber": "1"}),
    ("zknet_text", "Name", {"function": "channelname", "channelType": "ip",
                            "channelNumber": "1"}),
    ("zknet_button", "PAFL clear", {"function": "paflclear", "paflChannelNumber": "1"}),
    ("tsl_zknet_button", "Paging", {"function": "paging", "channelNumber": "1",
                                    "pagingDestChannels": "1,2"}),
    ("tsl_zknet_button", "Device", {"function": "device_control", "device": "1",
                                    "deviceControl": "1"}),
    ("tsl_zknet_button", "Play", {"function": "playback", "playbackTrack": "1"}),
    ("tsl_zknet_button", "Zone source", {"function": "sourcesel", "zoneSelector": "1",
                                         "zoneSource": "2"}),
    ("tsl_zknet_led", "Tessel LED", {"function": "mute", "channelType": "ip",
                                     "channelNumber": "1"}),
    ("tsl_zknet_panel_led", "Tessel panel LED", {}),
    ("tsl_zknet_fader", "Zone 1", {"levelType": "mainlevel", "channelType": "zone",
                                   "channelNumber": "1"}),
    ("tsl_zknet_rotary", "Zone 2", {"channelType": "zone", "channelNumber": "2"}),
    ("tsl_zknet_meter", "Zone meter", {"channelNumber": "1"}),
    ("tsl_zknet_grmeter", "Limiter", {"channelNumber": "1"}),
    ("tsl_zknet_chrom_meter", "Tessel chromatic", {"channelNumber": "1"}),
    ("tsl_zknet_text", "Track", {"function": "playback"}),
    ("tsl_zknet_source_sel", "Zone 1 source", {"zone": "1"}),
    ("tsl_zknet_rooms", "Rooms", {}),
    ("tsl_zknet_peq", "EQ", {}),
]
COLUMNS = 6


def console_tab(first_id):
    rows = (len(CONSOLE_WIDGETS) + COLUMNS - 1) // COLUMNS
    width = 1.0 / COLUMNS
    height = 1.0 / rows
    out = ['<Tab tabName="Console">']
    for i, (key, caption, attributes) in enumerate(CONSOLE_WIDGETS):
        column, row = i % COLUMNS, i // COLUMNS
        fields = {
            "id": str(first_id + i), "type": key,
            "x": "%.4f" % (column * width + 0.01), "y": "%.4f" % (row * height + 0.01),
            "width": "%.4f" % (width - 0.02), "height": "%.4f" % (height - 0.02),
            "z": "0", "group": "", "contentSizeMode": "fill", "positionLock": "0",
            "unitId": "0", "text": caption, "textLabel": caption,
        }
        fields.update(attributes)
        out.append("<Widget " + " ".join("%s=%s" % (k, quoteattr(v)) for k, v in fields.items())
                   + "/>")
    out.append("</Tab>")
    return "\n".join(out) + "\n"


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
        layout = layout[:end] + console_tab(next_id) + layout[end:]
        next_id += len(CONSOLE_WIDGETS)
        layouts[n] = layout
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write("</Layout>".join(layouts))


if __name__ == "__main__":
    main()
