#!/usr/bin/python3
"""Writes a configuration of one layout with many live console widgets.

  scripts/make-scale-config.py <output.xml> [<widgets>]

The layout holds <widgets> (default 500) console-linked widgets in the proportions of a
large panel: two fifths meters, a fifth buttons, then LEDs, faders, rotaries, channel
names and source selectors. For 500: 200 meters (input 1 to 200, post-delay tap), 100
mute buttons, 60 mute LEDs (following the first 60 buttons' inputs), 40 faders and 40 pan
rotaries (inputs 1 to 40), 40 channel names and 20 source selectors. The configuration is
from before 1.3.0, which states no units: every widget belongs to the unit it is
downloaded from. The console emulator's whole-layout mode (--layout) answers every path
its widgets ask; a fader of input n is the emulator's object "mainlevel:ip:<n-1>".
"""

import sys
from xml.sax.saxutils import quoteattr

# Per 500 widgets: (type key, count, attributes of widget k, k from 0).
KINDS = [
    ("zknet_meter", 200, lambda k: {
        "textLabel": "", "meterType": "postdelay", "channelType": "ip",
        "channelNumber": str(k + 1), "meterRadius": "0.1", "textFont": "lato",
        "textColour": "#ffffff", "leftRightSource": "lefths", "onImageResourceId": "_default",
        "showMeterScale": "off", "orientation": "vertical"}),
    ("zknet_button", 100, lambda k: {
        "text": "Mute %d" % (k + 1), "function": "mute", "channelType": "ip",
        "channelNumber": str(k + 1), "colour": "#6EFF36",
        "offImageResourceId": "default_btn_off_0", "onImageResourceId": "default_btn_on_0",
        "radius": "0.1", "offColour": "#D7D6D5", "textFont": "lato", "textColour": "#000000"}),
    ("zknet_led", 60, lambda k: {
        "function": "mute", "channelType": "ip", "channelNumber": str(k + 1)}),
    ("zknet_fader", 40, lambda k: {
        "textLabel": "", "levelType": "mainlevel", "channelType": "ip",
        "channelNumber": str(k + 1), "minGain": "-128", "maxGain": "10", "minToInf": "on",
        "audioTaper": "on", "offImageResourceId": "default_gen_fader_0",
        "onImageResourceId": "default_fader_control_0", "textFont": "lato",
        "textColour": "#ffffff", "controlColour": "#6EFF36", "overlayColour": "#806EFF36",
        "showFaderScale": "off", "orientation": "vertical"}),
    ("zknet_rotary", 40, lambda k: {
        "controlType": "pan", "levelType": "mainlevel", "channelType": "ip",
        "channelNumber": str(k + 1)}),
    ("zknet_text", 40, lambda k: {
        "function": "channelname", "channelType": "ip", "channelNumber": str(k + 1)}),
    ("zknet_source_sel", 20, lambda k: {
        "sourceNumber": str(k + 1), "textFont": "lato", "confirmText": "OK",
        "controlType": "swipebox", "arrowsAlignment": "right", "arrowStyle": "simple",
        "okButtonStyle": "simple", "useSourceColour": "source",
        "offImageResourceId": "default_source_selector_background_0",
        "onImageResourceId": "default_source_selector_background_0",
        "backgroundColour": "#FFFFFF", "delegateBgColour": "#F0F0F0",
        "borderColour": "#000000", "textColour": "#000000", "radius": "0.1",
        "scaleMode": "scaled", "fontSize": "12"}),
]
PER = sum(count for _, count, _ in KINDS)

# Each kind fills whole rows of cells of its own size (fractions of the layout).
CELLS = {"zknet_meter": (0.02, 0.1), "zknet_button": (0.04, 0.04),
         "zknet_led": (0.02, 0.03), "zknet_fader": (0.02, 0.1),
         "zknet_rotary": (0.04, 0.04), "zknet_text": (0.04, 0.03),
         "zknet_source_sel": (0.08, 0.05)}


def counts(total):
    """The kinds' counts for total widgets, in the proportions of KINDS."""
    made = [count * total // PER for _, count, _ in KINDS]
    made[0] += total - sum(made)
    return made


def widgets(total):
    out = []
    x, y, row_height = 0.0, 0.0, 0.0
    next_id = 1
    for (key, _, attributes), count in zip(KINDS, counts(total)):
        width, height = CELLS[key]
        for k in range(count):
            if x + width > 1.0001:
                x, y, row_height = 0.0, y + row_height, 0.0
            row_height = max(row_height, height)
            fields = {
                "id": str(next_id), "type": key,
                "x": "%.4f" % x, "y": "%.4f" % min(y, 1.0 - height),
                "width": "%.4f" % (width * 0.9), "height": "%.4f" % (height * 0.9),
                "z": "0", "group": "", "contentSizeMode": "fill", "positionLock": "0",
                "unitId": "0",
            }
            fields.update(attributes(k))
            out.append("<Widget " + " ".join("%s=%s" % (n, quoteattr(v))
                                            for n, v in fields.items()) + "/>")
            next_id += 1
            x += width
        # The next kind starts on a row of its own.
        x, y, row_height = 0.0, y + row_height, 0.0
    return out


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    total = int(sys.argv[2]) if len(sys.argv) == 3 else 500
    if total < len(KINDS):
        sys.exit("error: at least %d widgets" % len(KINDS))
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<SurfexControllerConfig version="1.0.0" screensaverActive="false" '
        'screensaverAutoExit="false" screensaverTimeout="10" screensaverPIN="" '
        'autoLogout="false" autoLogoutTime="30">',
        "<UIOptions/>", "<Units/>", "<Layouts>",
        '<Layout name="Scale" orientation="0" screensaver="0" fixedAspectRatio="0" '
        'aspectRatio1="1" aspectRatio2="1" allUsers="1" users="" desktop="1" phone="0" '
        'tablet="1" allScenes="1" scenes="">',
    ]
    lines += widgets(total)
    lines += ["</Layout>", "</Layouts>", "<Resources/>", "</SurfexControllerConfig>"]
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
