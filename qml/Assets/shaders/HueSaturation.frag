#version 440
// Adjusts hue, saturation and lightness of the source: hsl.x is added to the
// hue, hsl.y scales the saturation (by mixing with the luminance grey at
// 1 + hsl.y), hsl.z mixes towards white (0 or more) or black (below 0).

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec3 hsl;
};

layout(binding = 1) uniform sampler2D source;

vec3 rgbToHsl(vec3 c)
{
    float maxC = max(c.r, max(c.g, c.b));
    float minC = min(c.r, min(c.g, c.b));
    float l = (maxC + minC) / 2.0;
    float h = 0.0;
    float s = 0.0;
    if (maxC != minC) {
        float d = maxC - minC;
        s = l > 0.5 ? d / (2.0 - maxC - minC) : d / (maxC + minC);
        if (maxC == c.r)
            h = (c.g - c.b) / d + (c.g < c.b ? 6.0 : 0.0);
        else if (maxC == c.g)
            h = (c.b - c.r) / d + 2.0;
        else
            h = (c.r - c.g) / d + 4.0;
        h /= 6.0;
    }
    return vec3(h, s, l);
}

float hueToChannel(float p, float q, float t)
{
    t = fract(t);
    if (t < 1.0 / 6.0)
        return p + (q - p) * 6.0 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3.0)
        return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
    return p;
}

vec3 hslToRgb(vec3 c)
{
    if (c.y == 0.0)
        return vec3(c.z);
    float q = c.z < 0.5 ? c.z * (1.0 + c.y) : c.z + c.y - c.z * c.y;
    float p = 2.0 * c.z - q;
    return vec3(hueToChannel(p, q, c.x + 1.0 / 3.0), hueToChannel(p, q, c.x),
                hueToChannel(p, q, c.x - 1.0 / 3.0));
}

void main()
{
    vec4 sample0 = texture(source, qt_TexCoord0);
    sample0 = vec4(sample0.rgb / max(1.0 / 256.0, sample0.a), sample0.a);
    float luminance = dot(sample0.rgb, vec3(0.2125, 0.7154, 0.0721));
    sample0.rgb = mix(vec3(luminance), sample0.rgb, 1.0 + hsl.y);
    vec3 adjusted = rgbToHsl(clamp(sample0.rgb, 0.0, 1.0));
    adjusted.x = fract(adjusted.x + hsl.x);
    sample0.rgb = hslToRgb(adjusted);
    vec3 target = hsl.z >= 0.0 ? vec3(1.0) : vec3(0.0);
    sample0.rgb = mix(sample0.rgb, target, abs(hsl.z));
    fragColor = vec4(sample0.rgb * sample0.a, sample0.a) * qt_Opacity;
}
