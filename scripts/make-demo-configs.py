#!/usr/bin/python3
"""Writes the built-in demo configurations.

Run by hand when the demo content changes (after scripts/make-images.py, whose demo
pictures it embeds); the outputs are committed.

Outputs, under qml/Assets/demo/:
  DemoMode.xml               "Demo Tablet" (landscape) and "Demo Tablet Portrait"
  PhoneDemoMode.xml          "Phone Tablet" (landscape) and "Demo Phone Portrait"
  NorvaneDemoMode.xml        the sibling brand's two layouts
  NorvanePhoneDemoMode.xml   the sibling brand's phone layout

Every widget has an id unique in its layout, a type key, a size, and lies (at least
partly) on the page, so the widget factory keeps all of them. The demo files name no
units; in demo mode meters move and source selectors show made-up sources.
"""

import base64
import os
import sys
from xml.sax.saxutils import quoteattr

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "qml", "Assets", "demo")
PICTURES = os.path.join(ROOT, "qml", "Assets", "images", "demo")

# Resource ids of the five pictures of the demo files.
BUTTON_FACE, BACKGROUND_LANDSCAPE, BACKGROUND_PORTRAIT, DIVIDER_H, DIVIDER_V = 1, 2, 3, 4, 5
DEMO_PICTURES = [
    (BUTTON_FACE, "ButtonFace", "Buttons", "#6EFF36"),
    (BACKGROUND_LANDSCAPE, "BackgroundLandscape", "Backgrounds", None),
    (BACKGROUND_PORTRAIT, "BackgroundPortrait", "Backgrounds", None),
    (DIVIDER_H, "DividerHorizontal", "Lines", None),
    (DIVIDER_V, "DividerVertical", "Lines", None),
]

# Tab names short enough for the tab row of the portrait layouts, whose label size
# follows the row's height.
TABS = ["Meeting", "Foyer", "Restaurant"]
# A phone held upright has a tall tab row over narrow buttons: shorter names still.
PHONE_TABS = ["Room", "Foyer", "Dining"]


def number(value):
    return f"{value:.6g}"


class Layout:
    """Collects the widgets of one layout; ids count from 1."""

    def __init__(self):
        self.next_id = 1
        self.counts = {}

    def widget(self, type_key, x, y, width, height, children="", **attributes):
        assert width > 0 and height > 0
        assert x + width > 0 and x < 1 and y + height > 0 and y < 1, (type_key, x, y)
        widget_id = self.next_id
        self.next_id += 1
        self.counts[type_key] = self.counts.get(type_key, 0) + 1
        base = {"id": str(widget_id), "type": type_key, "x": number(x), "y": number(y),
                "width": number(width), "height": number(height), "z": "0", "group": "",
                "contentSizeMode": "fill", "positionLock": "0"}
        if type_key.startswith("zknet_") or type_key.startswith("tsl_zknet_"):
            base["unitId"] = "0"
        base.update({key: str(value) for key, value in attributes.items()})
        text = " ".join(f"{key}={quoteattr(value)}" for key, value in base.items())
        if children:
            return f"<Widget {text}>\n{children}</Widget>\n"
        return f"<Widget {text}/>\n"

    # The widget kinds of the demo, with the looks of this demo.

    def text(self, x, y, w, h, text, size=18, align="center", colour="#ffffff"):
        return self.widget("text", x, y, w, h, text=text, textColour=colour,
                           backgroundColour="#00ffffff", borderColour="#00ffffff", radius="0",
                           fixedBorderSize="1", borderSize="1", margin="0.02",
                           textAlignment=align, textVerticalAlignment="center",
                           textFont="lato", fitMode="scaleToFit", wrapMode="noWrap",
                           fontSize=number(size))

    def image(self, x, y, w, h, resource, ratio="no"):
        return self.widget("image", x, y, w, h, resourceId=str(resource), colour="#D7D6D5",
                           opacity="100", useImageAspectRatio=ratio)

    def rect(self, x, y, w, h, colour="#1d2128", start="#2a303a", end="#14171c"):
        return self.widget("rect", x, y, w, h, colour=colour, radius="0.04",
                           colourMode="gradient", gradientMode="t-b",
                           gradientStartColour=start, gradientEndColour=end,
                           borderColour="#3a414d", borderSize="1")

    def button(self, x, y, w, h, text, function="mute", channel_type="ip", channel=1,
               scene=1, face=None, key="zknet_button"):
        image = str(face) if face is not None else None
        return self.widget(key, x, y, w, h, text=text, function=function,
                           channelType=channel_type, channelNumber=str(channel),
                           destChannelType="dca", destChannelNumber="1",
                           paflChannelNumber="1", muteGrpNumber="1", ammNumber="1",
                           fxUnitNumber="1", leftRightSource="lefths",
                           globalLocalSource="global", colour="#6EFF36",
                           offImageResourceId=image or "default_btn_off_0",
                           onImageResourceId=image or "default_btn_on_0", radius="0.1",
                           offColour="#D7D6D5", textFont="lato", textColour="#000000",
                           sceneNumber=str(scene), minGain="-40", maxGain="10",
                           minToMinusInf="on", holdTime="0")

    def fader(self, x, y, w, h, text, channel, channel_type="ip", key="zknet_fader"):
        return self.widget(key, x, y, w, h, textLabel=text, levelType="mainlevel",
                           channelType=channel_type, channelNumber=str(channel),
                           destChannelType="dca", destChannelNumber="1", minGain="-128",
                           maxGain="10", minToInf="on", audioTaper="on",
                           offImageResourceId="default_gen_fader_0",
                           onImageResourceId="default_fader_control_0", textFont="lato",
                           textColour="#ffffff", controlColour="#6EFF36",
                           overlayColour="#806EFF36", showFaderScale="on",
                           orientation="vertical")

    def meter(self, x, y, w, h, text, channel, channel_type="ip", orientation="vertical",
              key="zknet_meter", scale=True):
        tap = "postdelay" if channel_type == "ip" else "postfad"
        return self.widget(key, x, y, w, h, textLabel=text, meterType=tap,
                           channelType=channel_type, channelNumber=str(channel),
                           meterRadius="0.1", textFont="lato", textColour="#ffffff",
                           leftRightSource="lefths", onImageResourceId="_basic",
                           showMeterScale="on" if scale else "off", orientation=orientation)

    def source(self, x, y, w, h, number_, swipe=True, key="zknet_source_sel"):
        return self.widget(key, x, y, w, h, sourceNumber=str(number_), textFont="lato",
                           confirmText="OK", controlType="swipebox" if swipe else "combobox",
                           arrowsAlignment="right", arrowStyle="simple",
                           okButtonStyle="simple", useSourceColour="source",
                           offImageResourceId="default_source_selector_background_0",
                           backgroundColour="#FFFFFF",
                           onImageResourceId="default_source_selector_background_0",
                           delegateBgColour="#F0F0F0", borderColour="#000000",
                           textColour="#000000", radius="0.1", scaleMode="fixed",
                           fontSize="20")

    def tabs(self, x, y, w, h, pages):
        inner = "".join(f"<Tab tabName={quoteattr(name)}>\n{content}</Tab>\n"
                        for name, content in pages)
        return self.widget("tab_container", x, y, w, h, children=inner,
                           numTabs=str(len(pages)), defaultTab="1", textFont="lato",
                           onImageResourceId="_basic", offImageResourceId="_basic",
                           tabOnColour="#ffffff", tabOffColour="#b16c6c6c", tabPosition="top",
                           textOnColour="#000000", textOffColour="#ffffff")


def strips(layout, left, top, width, height, names, first_channel, with_fader=True):
    """Channel strips side by side: a name, a fader and a meter, a mute button.

    The fader's and the meter's scale labels stand right of their boxes (at 3 % of the
    boxes' height), so each is followed by a gap that holds them; the strip's name stands
    above it, so neither the fader nor the meter carries a caption of its own."""
    out = ""
    step = width / len(names)
    for index, name in enumerate(names):
        x = left + index * step
        channel = first_channel + index
        out += layout.text(x, top, step * 0.9, height * 0.1, name, size=16)
        if with_fader:
            out += layout.fader(x, top + height * 0.12, step * 0.42, height * 0.66, "",
                                channel)
            out += layout.meter(x + step * 0.6, top + height * 0.12, step * 0.16, height * 0.66,
                                "", channel)
        out += layout.button(x, top + height * 0.82, step * 0.85, height * 0.16, "Mute",
                             function="mute", channel=channel)
    return out


def tablet_layout(portrait):
    """Landscape: 62 widgets; portrait: the same with one more divider, 63."""
    layout = Layout()
    background = BACKGROUND_PORTRAIT if portrait else BACKGROUND_LANDSCAPE
    top = layout.image(0, 0, 1, 1, background)
    top += layout.text(0.02, 0.01, 0.6, 0.07, "Surfex Demo", size=28, align="left")
    if portrait:
        top += layout.image(0.02, 0.085, 0.96, 0.005, DIVIDER_H)

    # Meeting room: four channel strips on a panel, two source selectors with captions and a
    # divider between them.
    meeting = layout.rect(0.01, 0.03, 0.62, 0.94)
    meeting += strips(layout, 0.02, 0.05, 0.6, 0.9, ["Lectern", "Panel 1", "Panel 2", "Radio"],
                      1)
    meeting += layout.image(0.64, 0.05, 0.004, 0.9, DIVIDER_V)
    meeting += layout.text(0.67, 0.05, 0.3, 0.08, "Music source", size=16)
    meeting += layout.source(0.67, 0.15, 0.3, 0.25, 1)
    meeting += layout.text(0.67, 0.5, 0.3, 0.08, "Screen audio", size=16)
    meeting += layout.source(0.67, 0.6, 0.3, 0.25, 2, swipe=False)

    # Ground floor: six scene buttons with captions, two sources, two meters.
    ground = layout.rect(0.02, 0.05, 0.46, 0.9)
    for index in range(6):
        row, column = divmod(index, 2)
        x = 0.04 + column * 0.22
        y = 0.08 + row * 0.29
        ground += layout.text(x, y, 0.2, 0.07, f"Scene {index + 1}", size=14)
        ground += layout.button(x, y + 0.08, 0.2, 0.17, "Recall", function="scenerecall",
                                scene=index + 1)
    ground += layout.image(0.5, 0.05, 0.004, 0.9, DIVIDER_V)
    ground += layout.text(0.53, 0.05, 0.26, 0.08, "Lobby", size=16)
    ground += layout.source(0.53, 0.15, 0.26, 0.25, 3)
    ground += layout.text(0.53, 0.5, 0.26, 0.08, "Bar", size=16)
    ground += layout.source(0.53, 0.6, 0.26, 0.25, 4)
    ground += layout.image(0.81, 0.05, 0.004, 0.9, DIVIDER_V)
    # A meter's label stands below its box, as wide as its text (70 % of the box's width
    # high), and its scale labels right of it: the boxes end above the tab's bottom and
    # stand far enough apart for both.
    ground += layout.meter(0.84, 0.05, 0.035, 0.8, "Lobby", 1, channel_type="main")
    ground += layout.meter(0.925, 0.05, 0.035, 0.8, "Bar", 2, channel_type="main")

    # Restaurant: a panel of six buttons on the demo's button face, a source,
    # a meter and two dividers.
    restaurant = layout.rect(0.02, 0.05, 0.6, 0.9)
    for index, (name, function) in enumerate([("Music", "mute"), ("Paging", "mute"),
                                              ("Terrace", "mute"), ("Talkback", "talkbackassign"),
                                              ("Louder", "levelup"), ("Softer", "leveldown")]):
        row, column = divmod(index, 3)
        x = 0.04 + column * 0.19
        y = 0.1 + row * 0.42
        restaurant += layout.button(x, y, 0.17, 0.25, name, function=function,
                                    channel=index + 5, face=BUTTON_FACE)
        if index < 3:
            restaurant += layout.text(x, y + 0.27, 0.17, 0.08, f"Zone {index + 1}", size=14)
    restaurant += layout.image(0.64, 0.05, 0.004, 0.9, DIVIDER_V)
    restaurant += layout.text(0.67, 0.05, 0.2, 0.08, "Dining music", size=16)
    restaurant += layout.source(0.67, 0.15, 0.2, 0.3, 5)
    restaurant += layout.image(0.67, 0.5, 0.2, 0.004, DIVIDER_H)
    restaurant += layout.text(0.88, 0.05, 0.1, 0.08, "Level", size=16)
    restaurant += layout.meter(0.905, 0.15, 0.05, 0.72, "Dining", 3, channel_type="main")

    content = top + layout.tabs(0.0, 0.1, 1.0, 0.9, list(zip(TABS, [meeting, ground,
                                                                    restaurant])))
    return layout, content


def phone_portrait_layout():
    """46 widgets."""
    layout = Layout()
    top = layout.image(0, 0, 1, 1, BACKGROUND_PORTRAIT)
    top += layout.text(0.03, 0.01, 0.94, 0.06, "Surfex Demo", size=24)

    meeting = strips(layout, 0.03, 0.02, 0.94, 0.6, ["Lectern", "Panel", "Radio"], 1)
    meeting += layout.image(0.03, 0.64, 0.94, 0.004, DIVIDER_H)
    meeting += layout.text(0.03, 0.67, 0.94, 0.06, "Music source", size=16)
    meeting += layout.source(0.03, 0.75, 0.94, 0.2, 1)

    ground = layout.rect(0.03, 0.02, 0.94, 0.7)
    for index in range(5):
        y = 0.04 + index * 0.135
        ground += layout.text(0.05, y, 0.4, 0.1, f"Scene {index + 1}", size=14, align="left")
        ground += layout.button(0.5, y, 0.45, 0.11, "Recall", function="scenerecall",
                                scene=index + 1)
    ground += layout.image(0.03, 0.74, 0.94, 0.004, DIVIDER_H)
    # A horizontal meter's scale labels and its caption both stand below its bar, where
    # they would cross: the phone's meters show their captions only.
    ground += layout.meter(0.05, 0.77, 0.9, 0.06, "Lobby", 1, channel_type="main",
                           orientation="horizontal", scale=False)
    ground += layout.image(0.03, 0.9, 0.94, 0.004, DIVIDER_H)

    restaurant = layout.rect(0.03, 0.02, 0.94, 0.5)
    for index, name in enumerate(["Music", "Paging", "Terrace", "Louder", "Softer"]):
        function = {"Louder": "levelup", "Softer": "leveldown"}.get(name, "mute")
        y = 0.04 + index * 0.095
        restaurant += layout.button(0.06, y, 0.4, 0.08, name, function=function,
                                    channel=index + 5, face=BUTTON_FACE)
        if index < 4:
            restaurant += layout.text(0.5, y, 0.45, 0.08, f"Zone {index + 1}", size=14,
                                      align="left")
    restaurant += layout.image(0.03, 0.54, 0.94, 0.004, DIVIDER_H)
    restaurant += layout.source(0.03, 0.57, 0.94, 0.2, 2)
    restaurant += layout.image(0.03, 0.79, 0.94, 0.004, DIVIDER_H)
    restaurant += layout.meter(0.05, 0.82, 0.9, 0.06, "Dining", 3, channel_type="main",
                               orientation="horizontal", scale=False)

    content = top + layout.tabs(0.0, 0.08, 1.0, 0.92, list(zip(PHONE_TABS, [meeting, ground,
                                                                           restaurant])))
    return layout, content


def norvane_layout(phone):
    """The sibling brand's layouts: its console widgets use the Tessel keys."""
    layout = Layout()
    out = layout.image(0, 0, 1, 1, 101)
    out += layout.text(0.02, 0.01, 0.5, 0.07, "Norvane Demo", size=26, align="left")
    columns = 3 if phone else 5
    for index in range(columns):
        x = 0.02 + index * (0.96 / columns)
        w = 0.96 / columns * 0.8
        out += layout.image(x, 0.1, w * 0.4, 0.06, 102 + index)
        out += layout.text(x, 0.17, w, 0.06, f"Zone {index + 1}", size=16)
        out += layout.fader(x, 0.24, w * 0.5, 0.5, "", index + 1,
                            channel_type="zone", key="tsl_zknet_fader")
        out += layout.meter(x + w * 0.55, 0.24, w * 0.3, 0.5, f"Zone {index + 1}", index + 1,
                            channel_type="zone", key="tsl_zknet_meter")
        out += layout.button(x, 0.78, w, 0.08, "Mute", channel=index + 1,
                             key="tsl_zknet_button")
        out += layout.source(x, 0.88, w, 0.1, index + 1, key="tsl_zknet_source_sel")
    out += layout.button(0.8, 0.01, 0.18, 0.07, "Paging", function="mute", channel=9,
                         key="zknet_button")
    return layout, out


def resources_xml(pictures):
    out = ""
    groups = {}
    for resource_id, name, group, colour in pictures:
        groups.setdefault(group, []).append((resource_id, name, colour))
    for group, members in groups.items():
        out += f"<ResourceGroup name={quoteattr(group)}>\n"
        for resource_id, name, colour in members:
            with open(os.path.join(PICTURES, name + ".png"), "rb") as handle:
                data = base64.b64encode(handle.read()).decode("ascii")
            extra = f" recolourableColour=\"{colour}\"" if colour else ""
            out += (f"<Resource id=\"{resource_id}\" type=\"image\" name=\"{name}.png\" "
                    f"subtype=\"png\" tags=\"demo\"{extra}>{data}</Resource>\n")
        out += "</ResourceGroup>\n"
    return out


def layout_xml(name, orientation, desktop, tablet, phone, content):
    return (f"<Layout name={quoteattr(name)} orientation=\"{orientation}\" screensaver=\"0\" "
            f"fixedAspectRatio=\"0\" aspectRatio1=\"1\" aspectRatio2=\"1\" allUsers=\"1\" "
            f"users=\"\" desktop=\"{desktop}\" phone=\"{phone}\" tablet=\"{tablet}\" "
            f"allScenes=\"1\" scenes=\"\">\n{content}</Layout>\n")


def document(root, layouts, pictures):
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            f"<{root} version=\"1.0.0\" screensaverActive=\"false\" "
            "screensaverAutoExit=\"false\" screensaverTimeout=\"10\" screensaverPIN=\"\" "
            "autoLogout=\"false\" autoLogoutTime=\"30\">\n"
            "<UIOptions/>\n<Units/>\n<Layouts>\n" + "".join(layouts) + "</Layouts>\n"
            "<Resources>\n" + resources_xml(pictures) + "</Resources>\n"
            f"</{root}>\n")


def check(layout, expected):
    assert layout.counts == expected, (layout.counts, expected)
    return layout


def main():
    os.makedirs(OUT, exist_ok=True)
    tablet_counts = {"tab_container": 1, "text": 20, "zknet_button": 16, "zknet_meter": 7,
                     "image": 6, "zknet_source_sel": 5, "zknet_fader": 4, "rect": 3}
    portrait_counts = dict(tablet_counts, image=7)
    phone_counts = {"tab_container": 1, "text": 14, "zknet_button": 13, "image": 6,
                    "zknet_meter": 5, "zknet_fader": 3, "zknet_source_sel": 2, "rect": 2}

    landscape, landscape_xml = tablet_layout(False)
    portrait, portrait_xml = tablet_layout(True)
    check(landscape, tablet_counts)
    check(portrait, portrait_counts)
    with open(os.path.join(OUT, "DemoMode.xml"), "w", encoding="utf-8") as handle:
        handle.write(document("SurfexControllerConfig", [
            layout_xml("Demo Tablet", 2, 1, 1, 0, landscape_xml),
            layout_xml("Demo Tablet Portrait", 1, 1, 1, 0, portrait_xml)], DEMO_PICTURES))

    phone_landscape, phone_landscape_xml = tablet_layout(False)
    phone_portrait, phone_portrait_xml = phone_portrait_layout()
    check(phone_landscape, tablet_counts)
    check(phone_portrait, phone_counts)
    with open(os.path.join(OUT, "PhoneDemoMode.xml"), "w", encoding="utf-8") as handle:
        handle.write(document("SurfexControllerConfig", [
            layout_xml("Phone Tablet", 2, 0, 0, 1, phone_landscape_xml),
            layout_xml("Demo Phone Portrait", 1, 0, 0, 1, phone_portrait_xml)], DEMO_PICTURES))

    tiles = [(101 + index, f"NorvaneTile{index + 1:02d}", "Tiles", None) for index in range(17)]
    _, norvane_a = norvane_layout(False)
    _, norvane_b = norvane_layout(False)
    _, norvane_phone = norvane_layout(True)
    with open(os.path.join(OUT, "NorvaneDemoMode.xml"), "w", encoding="utf-8") as handle:
        handle.write(document("NorvaneControllerConfig", [
            layout_xml("Norvane Demo", 2, 1, 1, 0, norvane_a),
            layout_xml("Norvane Demo Portrait", 1, 1, 1, 0, norvane_b)], tiles))
    with open(os.path.join(OUT, "NorvanePhoneDemoMode.xml"), "w", encoding="utf-8") as handle:
        handle.write(document("NorvaneControllerConfig", [
            layout_xml("Norvane Phone", 1, 0, 0, 1, norvane_phone)], tiles))
    print("demo configurations written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
