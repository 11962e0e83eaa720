// stage: vertex
// One point per sample: the byte value Color (0..255) lands on the centre of its bucket's texel in
// a target one row high and nBuckets texels wide. Built without automatic uniforms.
#version 120

attribute float Color;
uniform float nBuckets;

void main()
{
    float bucket = floor(Color * nBuckets / 256.0);
    gl_Position = vec4((bucket + 0.5) / nBuckets * 2.0 - 1.0, 0.0, 0.0, 1.0);
}
