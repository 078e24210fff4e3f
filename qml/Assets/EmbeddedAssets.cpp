/*
 * One public call runs the generated initialisers of the listed Qt resource collections in turn.
 */
#include "EmbeddedAssets.h"

#include <QtCore/QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitialiseAssetResources()
{
    // Each name becomes a reference to a generated function, so a collection left unlinked fails
    // at link time.
    Q_INIT_RESOURCE(surfex_fonts);
    Q_INIT_RESOURCE(surfex_font_licences);
    Q_INIT_RESOURCE(surfex_interface_images);
    Q_INIT_RESOURCE(surfex_default_images);
    Q_INIT_RESOURCE(surfex_themed_images);
    Q_INIT_RESOURCE(surfex_logos);
    Q_INIT_RESOURCE(surfex_status_icons);
    Q_INIT_RESOURCE(surfex_licence_texts);
    Q_INIT_RESOURCE(surfex_demo_configurations);
    Q_INIT_RESOURCE(surfex_shader_sources);
    Q_INIT_RESOURCE(surfex_shaders);
}

void RegisterEmbeddedAssets()
{
    InitialiseAssetResources();
}
