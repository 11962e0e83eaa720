// stage: fragment
// The stroke's number into the stroke image; later strokes draw over earlier ones.
#version 150 compatibility

flat in vec4 gCode;

void main()
{
    gl_FragColor = gCode;
}
