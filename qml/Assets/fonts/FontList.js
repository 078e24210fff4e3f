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
        "family": "Encode Sans Condensed Thin",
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
