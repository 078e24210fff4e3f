#version 440
// A meter's picture with its cover, as three layers drawn one over the other
// would give them: the picture, the tint over the whole item, and the cover's
// colour over its band where the picture is opaque (the picture's alpha is the
// mask), each times the item's opacity. The band is given in the rows of the
// texture a capture of the cover would have (band.x rows, from band.y down to
// band.z) and is sampled as such a texture is, linearly between the centres of
// its rows, so its edge falls where a captured cover's edge falls. Colours are
// premultiplied.

layout(location = 0) in vec2 itemPoint;
layout(location = 1) in vec3 band;
layout(location = 2) in vec4 colour;
layout(location = 3) in vec4 tint;

layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    // Where the picture lies in its texture (x, y, width, height).
    vec4 pictureRect;
};

layout(binding = 1) uniform sampler2D picture;

// Whether the band covers the centre of a row (rows past either end repeat
// the end row, as a texture clamped at its edges does).
float covered(float row)
{
    float centre = clamp(row, 0.0, band.x - 1.0) + 0.5;
    return (centre >= band.y && centre < band.z) ? 1.0 : 0.0;
}

void main()
{
    vec4 texel = texture(picture, pictureRect.xy + itemPoint * pictureRect.zw);
    float at = itemPoint.y * band.x - 0.5;
    float row = floor(at);
    float cover = mix(covered(row), covered(row + 1.0), at - row);
    vec4 c = colour * (cover * texel.a * qt_Opacity);
    vec4 t = tint * qt_Opacity;
    vec4 p = texel * qt_Opacity;
    fragColor = c + (t + p * (1.0 - t.a)) * (1.0 - c.a);
}
