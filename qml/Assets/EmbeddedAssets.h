#pragma once

// Registers the embedded fonts, images, licence texts, shaders and demo
// configurations with the resource system. Linking the library registers them
// already when the program starts; the call makes sure of it in a program
// whose linker dropped the unreferenced resource objects, and may be made
// more than once.
void RegisterEmbeddedAssets();
