// stage: fragment
// vertex: Histogram_V1_Vert
// One count in channel nColorPlane (0 red, 1 green, 2 blue, 3 alpha); the target adds them up.
#version 120

uniform int nColorPlane;

void main()
{
    gl_FragColor = vec4(equal(ivec4(0, 1, 2, 3), ivec4(nColorPlane)));
}
