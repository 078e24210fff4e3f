#version 440
// A meter's picture with its cover: the position, the point in the item (0 to
// 1 both ways) and, the same at each corner of an item, the cover's band and
// colour and the tint, handed on to the fragments.

layout(location = 0) in vec4 position;
layout(location = 1) in vec2 itemPointIn;
layout(location = 2) in vec3 bandIn;
layout(location = 3) in vec4 colourIn;
layout(location = 4) in vec4 tintIn;

layout(location = 0) out vec2 itemPoint;
layout(location = 1) out vec3 band;
layout(location = 2) out vec4 colour;
layout(location = 3) out vec4 tint;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 pictureRect;
};

out gl_PerVertex { vec4 gl_Position; };

void main()
{
    itemPoint = itemPointIn;
    band = bandIn;
    colour = colourIn;
    tint = tintIn;
    gl_Position = qt_Matrix * position;
}
