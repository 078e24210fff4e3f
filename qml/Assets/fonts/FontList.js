// The built-in fonts with their licences, as the about page lists them.
// Written by scripts/fetch-fonts.py.
.pragma library

var fontList = [
    {
        "code": "amaticsc",
        "family": "Amatic SC",
        "copyright": "Copyright 2015 The Amatic SC Project Authors (https://github.com/googlefonts/AmaticSC)",
        "licence": "SIL Open Font License 1.1",
        "source": "npm @fontsource/amatic-sc 5.3.0 (latin, regular)"
    },
    {
        "code": "andada",
        "family": "Andada Pro",
        "copyright": "Copyright 2011 The Andada Pro Project Authors (https://github.com/huertatipografica/Andada)",
        "licence": "SIL Open Font License 1.1",
        "source": "npm @fontsource/andada-pro 5.3.0 (latin, regular)"
    },
    {
        "code": "anticsans",
        "family": "Antic",
        "copyright": "Copyright (c) 2010, 2011, Santiago Orozco <hi@typemade.mx>, with Reserved Font Name \"Antic\"",
        "licence": "SIL Open Font License 1.1",
        "source": "npm @fontsource/antic 5.2.8 (latin, regular)"
    },
    {
        "code": "belgrano",
        "family": "Belgrano",
        "copyright": "Copyright (c) 2011 by LatinoType Limitada (info@latinotype.com),  with Reserved Font Names \"Belgrano\"",
        "licence": "SIL Open Font License 1.1",
        "source": "npm @fontsource/belgrano 5.3.0 (latin, regular)"
    },
    {
        "code": "blackhansans",
        "family": "Black Han Sans",
        "copyright": "Copyright 2015 The Black Han Sans Project Authors (https://github.com/zesstype/Black-Han-Sans)",
        "licence": "SIL Open Font License 1.1",
        "source": "npm @fontsource/black-han-sans 5.3.0 (latin, regular)"
    },
    {
        "code": "breeserif",
        "family": "Bree Serif",
        "copyright": "Copyright (c) 2011, TypeTogether (www.type-together.com), with Reserved Font Names \"Bree\" and \"Bree Serif\"",
        "licence": "SIL Open Font License 1.1",
        "source": "npm @fontsource/bree-serif 5.3.0 (latin, regular)"
    },
    {
        "code": "crimsontext",
        "family": "Crimson Text",
        "copyright": "Copyright 2010 The Crimson Text Project Authors (https://github.com/googlefonts/Crimson)",
        "licence": "SIL Open Font License 1.1",
        "source": "npm @fontsource/crimson-text 5.3.0 (latin, regular)"
    },
    {
        "code": "encodesans",
        "family": "Encode Sans",
        "copyright": "Copyright 2020 The Encode Project Authors (https://github.com/thundernixon/Encode-Sans), with Reserved Font Name 'Encode Sans'.",
        "licence": "SIL Open Font License 1.1",
        "source": "npm @fontsource/encode-sans 5.3.0 (latin, regular)"
    },
    {
        "code": "exo2",
        "family": "Exo 2",
        "copyright": "Copyright 2013 The Exo 2 Project Authors (https://github.com/googlefonts/Exo-2.0)",
        "licence": "SIL Open Font License 1.1",
        "source": "npm @fontsource/exo-2 5.3.0 (latin, regular)"
    },
    {
        "code": "fjordone",
        "family": "Fjord",
        "copyright": "Copyright (c) 2011, Sorkin Type Co (www.sorkintype.com)\rwith Reserved Font Names \"Fjord\" and \"Fjord One\"\r\rThis Font Software is licensed under the SIL Open Font License, Version 1.1. This license is copied below, and is also available with a FAQ at: http://scripts.sil.org/OFL",
        "licence": "SIL Open Font License 1.1",
        "source": "npm @fontsource/fjord-one 5.3.0 (latin, regular)"
    },
    {
        "code": "glegoo",
        "family": "Glegoo",
        "copyright": "Copyright (c) 2011, Eduardo Tunni (http://www.tipo.net.ar), Copyright 2011-13 Lohit Fonts Project contributors (http://fedorahosted.org/lohit)",
        "licence": "SIL Open Font License 1.1",
        "source": "npm @fontsource/glegoo 5.3.0 (latin, regular)"
    },
    {
        "code": "ibmplexmono",
        "family": "IBM Plex Mono",
        "copyright": "Copyright 2017 IBM Corp. All rights reserved.",
        "licence": "SIL Open Font License 1.1",
        "source": "npm @fontsource/ibm-plex-mono 5.3.0 (latin, regular)"
    },
    {
        "code": "koho",
        "family": "KoHo",
        "copyright": "Copyright 2018 The KoHo Project Authors (https://github.com/cadsondemak/Koho)",
        "licence": "SIL Open Font License 1.1",
        "source": "npm @fontsource/koho 5.3.0 (latin, regular)"
    },
    {
        "code": "lato",
        "family": "Lato",
        "copyright": "Copyright (c) 2010-2014 by tyPoland Lukasz Dziedzic with Reserved Font Name \"Lato\". Licensed under the SIL Open Font License, Version 1.1. ",
        "licence": "SIL Open Font License 1.1",
        "source": "Debian fonts-lato"
    },
    {
        "code": "lato-bold",
        "family": "Lato",
        "copyright": "Copyright (c) 2010-2014 by tyPoland Lukasz Dziedzic with Reserved Font Name \"Lato\". Licensed under the SIL Open Font License, Version 1.1. ",
        "licence": "SIL Open Font License 1.1",
        "source": "Debian fonts-lato"
    },
    {
        "code": "martelsans",
        "family": "Martel Sans",
        "copyright": "Copyright (c) 2014 Dan Reynolds. Copyright (c) 2014 Mathieu Réguer.",
        "licence": "SIL Open Font License 1.1",
        "source": "npm @fontsource/martel-sans 5.3.0 (latin, regular)"
    },
    {
        "code": "mina",
        "family": "Mina",
        "copyright": "Copyright 2015 The Mina Project Authors, with Reserved Font Name 'Exo'",
        "licence": "SIL Open Font License 1.1",
        "source": "npm @fontsource/mina 5.3.0 (latin, regular)"
    },
    {
        "code": "poiretone",
        "family": "Poiret One",
        "copyright": "Copyright (c) 2011, Denis Masharov (denis.masharov@gmail.com)",
        "licence": "SIL Open Font License 1.1",
        "source": "npm @fontsource/poiret-one 5.3.0 (latin, regular)"
    },
    {
        "code": "shadowsintolight",
        "family": "Shadows Into Light",
        "copyright": "Copyright (c) 2010, Kimberly Geswein (kimberlygeswein.com)",
        "licence": "SIL Open Font License 1.1",
        "source": "npm @fontsource/shadows-into-light 5.3.0 (latin, regular)"
    }
];

var openFontLicence = "SIL OPEN FONT LICENSE Version 1.1 - 26 February 2007\n-----------------------------------------------------------\n\nPREAMBLE\nThe goals of the Open Font License (OFL) are to stimulate worldwide\ndevelopment of collaborative font projects, to support the font creation\nefforts of academic and linguistic communities, and to provide a free and\nopen framework in which fonts may be shared and improved in partnership\nwith others.\n\nThe OFL allows the licensed fonts to be used, studied, modified and\nredistributed freely as long as they are not sold by themselves. The\nfonts, including any derivative works, can be bundled, embedded,\nredistributed and/or sold with any software provided that any reserved\nnames are not used by derivative works. The fonts and derivatives,\nhowever, cannot be released under any other type of license. The\nrequirement for fonts to remain under this license does not apply\nto any document created using the fonts or their derivatives.\n\nDEFINITIONS\n\"Font Software\" refers to the set of files released by the Copyright\nHolder(s) under this license and clearly marked as such. This may\ninclude source files, build scripts and documentation.\n\n\"Reserved Font Name\" refers to any names specified as such after the\ncopyright statement(s).\n\n\"Original Version\" refers to the collection of Font Software components as\ndistributed by the Copyright Holder(s).\n\n\"Modified Version\" refers to any derivative made by adding to, deleting,\nor substituting -- in part or in whole -- any of the components of the\nOriginal Version, by changing formats or by porting the Font Software to a\nnew environment.\n\n\"Author\" refers to any designer, engineer, programmer, technical\nwriter or other person who contributed to the Font Software.\n\nPERMISSION & CONDITIONS\nPermission is hereby granted, free of charge, to any person obtaining\na copy of the Font Software, to use, study, copy, merge, embed, modify,\nredistribute, and sell modified and unmodified copies of the Font\nSoftware, subject to the following conditions:\n\n1) Neither the Font Software nor any of its individual components,\nin Original or Modified Versions, may be sold by itself.\n\n2) Original or Modified Versions of the Font Software may be bundled,\nredistributed and/or sold with any software, provided that each copy\ncontains the above copyright notice and this license. These can be\nincluded either as stand-alone text files, human-readable headers or\nin the appropriate machine-readable metadata fields within text or\nbinary files as long as those fields can be easily viewed by the user.\n\n3) No Modified Version of the Font Software may use the Reserved Font\nName(s) unless explicit written permission is granted by the corresponding\nCopyright Holder. This restriction only applies to the primary font name as\npresented to the users.\n\n4) The name(s) of the Copyright Holder(s) or the Author(s) of the Font\nSoftware shall not be used to promote, endorse or advertise any\nModified Version, except to acknowledge the contribution(s) of the\nCopyright Holder(s) and the Author(s) or with their explicit written\npermission.\n\n5) The Font Software, modified or unmodified, in part or in whole,\nmust be distributed entirely under this license, and must not be\ndistributed under any other license. The requirement for fonts to\nremain under this license does not apply to any document created\nusing the Font Software.\n\nTERMINATION\nThis license becomes null and void if any of the above conditions are\nnot met.\n\nDISCLAIMER\nTHE FONT SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND,\nEXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO ANY WARRANTIES OF\nMERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT\nOF COPYRIGHT, PATENT, TRADEMARK, OR OTHER RIGHT. IN NO EVENT SHALL THE\nCOPYRIGHT HOLDER BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY,\nINCLUDING ANY GENERAL, SPECIAL, INDIRECT, INCIDENTAL, OR CONSEQUENTIAL\nDAMAGES, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING\nFROM, OUT OF THE USE OR INABILITY TO USE THE FONT SOFTWARE OR FROM\nOTHER DEALINGS IN THE FONT SOFTWARE.\n";
