// Lupe: a round magnifying glass under the mouse, with a thin dark rim.
//   g_Vec4_Param1    x: height / width of the screen, y: radius as a fraction of the width,
//                    z: magnification (2 = twice as large), w: rim width (fraction of the radius)
//   g_Vec4_Param2    xy: the glass's centre (0..1 of the screen)

texture g_Textur_SRC;
texture g_Textur_ORG;
float g_time;
float g_Float_Param1 = 0.0;
float g_Float_Param2 = 0.0;
float4 g_Vec4_Param1 = {0.75, 0.1, 2, 0.05};
float4 g_Vec4_Param2 = {0.5, 0.5, 0, 0};

sampler2D SrcSampler = sampler_state
{
    Texture = <g_Textur_SRC>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    AddressU = CLAMP;
    AddressV = CLAMP;
};

float4 LupePS(float2 uv : TEXCOORD0, float2 screen : TEXCOORD1) : COLOR0
{
    float2 d = screen - g_Vec4_Param2.xy;
    float2 aspect = float2(1.0, g_Vec4_Param1.x);
    float dist = length(d * aspect);
    float radius = max(g_Vec4_Param1.y, 0.0001);
    // The source may be a reduced region: uv / screen is the scale of the first coordinate set.
    float2 toSource = uv / max(screen, 0.0001);
    float2 magnified = (g_Vec4_Param2.xy + d / max(g_Vec4_Param1.z, 0.0001)) * toSource;
    float inside = step(dist, radius);
    float4 color = tex2D(SrcSampler, lerp(uv, magnified, inside));
    float rim = inside * step(radius * (1.0 - g_Vec4_Param1.w), dist);
    color.rgb *= 1.0 - rim * 0.7;
    return color;
}

technique RenderPost
{
    pass P0
    {
        VertexShader = NULL;
        PixelShader = compile ps_2_0 LupePS();
    }
}
