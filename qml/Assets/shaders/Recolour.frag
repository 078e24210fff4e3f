#version 440
// Replaces the colours of an image that are near the test colour by a new
// colour, keeping their shading: pixels whose hue lies within range of the test
// colour's hue (measured around the colour circle) take the new colour's hue,
// with saturation and value moved by the pixel's distance from the test colour.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 newColor;
    vec4 testColor;
    float range;
};

layout(binding = 1) uniform sampler2D source;

vec3 rgb2hsv(vec3 c)
{
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    float e = 1.0e-10;
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);
}

vec3 hsv2rgb(vec3 c)
{
    vec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);
    vec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);
    return c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);
}

void main()
{
    vec4 pixel = texture(source, qt_TexCoord0);
    vec3 pixelHsv = rgb2hsv(pixel.rgb);
    vec3 difference = rgb2hsv(testColor.rgb) - pixelHsv;
    float hueDistance = 0.5 - abs(abs(difference.x) - 0.5);
    if (hueDistance <= range && pixelHsv.y >= 0.025) {
        float distance = length(vec2(hueDistance * 6.2831853 * difference.y, difference.z));
        float gamma = clamp(distance * 2.0, 0.0, 1.0);
        vec3 colour = rgb2hsv(newColor.rgb);
        if (colour.y > 0.025)
            colour.y = mix(clamp(colour.y - difference.y, 0.0, 1.0), pixelHsv.y, gamma);
        if (colour.z > 0.025)
            colour.z = mix(clamp(colour.z - difference.z, 0.0, 1.0), pixelHsv.z, gamma);
        fragColor = qt_Opacity * vec4(hsv2rgb(colour), pixel.a * newColor.a);
    } else {
        fragColor = qt_Opacity * pixel;
    }
}
