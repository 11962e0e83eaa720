// Included by the diagonal mode-filter stages of Oil, after Prelude.glsl: the luminance bucket of a
// colour, 0 to MAX_BUCKET, and the window the stages count over.

uniform float MAX_BUCKET;
uniform int nDiagId;
uniform int nHeight;
uniform int nKernelSize;
uniform int nFrom;
uniform int nTill;

float Bucket(vec4 c)
{
    return floor(dot(c.rgb, vec3(0.30078125, 0.5859375, 0.11328125)) * MAX_BUCKET + 0.5);
}

// Column of the diagonal's j-th texel.
float DiagonalX(float j)
{
    return float(nDiagId - (nHeight - 1)) + j;
}

// Whether the diagonal's j-th texel is among those this pass works on.
bool InPass(float j)
{
    return j >= float(nFrom) && j <= float(nTill);
}
