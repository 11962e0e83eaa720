// stage: fragment
// vertex: Impressionist_AverageV
// The stroke's mean colour into its place in the colour table.
#version 150 compatibility

flat in vec4 vColour;

void main()
{
    gl_FragColor = vColour;
}
