#version 440
// The opacity mask of a source that is one flat colour over a band of rows:
// the colour where the band lies, multiplied by the mask's alpha and the
// item's opacity. The band is given in the rows of the texture a capture of
// the source would have (one per pixel of its height, rounded up), and is
// sampled as such a texture is, linearly between the centres of its rows, so
// its edge falls where a captured source's edge falls.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 colour;
    float rows;
    float bandTop;
    float bandBottom;
};

layout(binding = 1) uniform sampler2D maskSource;

// Whether the band covers the centre of a row (rows past either end repeat
// the end row, as a texture clamped at its edges does).
float covered(float row)
{
    float centre = clamp(row, 0.0, rows - 1.0) + 0.5;
    return (centre >= bandTop && centre < bandBottom) ? 1.0 : 0.0;
}

void main()
{
    float at = qt_TexCoord0.y * rows - 0.5;
    float row = floor(at);
    float cover = mix(covered(row), covered(row + 1.0), at - row);
    fragColor = colour * (cover * texture(maskSource, qt_TexCoord0).a * qt_Opacity);
}
