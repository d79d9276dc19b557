// Light: a pool of light around the mouse; the rest of the screen is darkened.
//   g_Vec4_Param1    x: height / width of the screen, y: radius as a fraction of the width,
//                    z: width of the soft edge (fraction of the radius), w: brightness outside
//   g_Vec4_Param2    xy: the light's centre (0..1 of the screen)

texture g_Textur_SRC;
texture g_Textur_ORG;
float g_time;
float g_Float_Param1 = 0.0;
float g_Float_Param2 = 0.0;
float4 g_Vec4_Param1 = {0.75, 0.15, 0.5, 0.35};
float4 g_Vec4_Param2 = {0.5, 0.5, 0, 0};

sampler2D SrcSampler = sampler_state
{
    Texture = <g_Textur_SRC>;
    MinFilter = POINT;
    MagFilter = POINT;
    AddressU = CLAMP;
    AddressV = CLAMP;
};

// Distance from the centre in widths of the screen.
float distanceToCentre(float2 screen)
{
    float2 d = screen - g_Vec4_Param2.xy;
    d.y *= g_Vec4_Param1.x;
    return length(d);
}

float4 LightPS(float2 uv : TEXCOORD0, float2 screen : TEXCOORD1) : COLOR0
{
    float4 color = tex2D(SrcSampler, uv);
    float radius = max(g_Vec4_Param1.y, 0.0001);
    float inner = radius * (1.0 - saturate(g_Vec4_Param1.z));
    float lit = 1.0 - smoothstep(inner, radius, distanceToCentre(screen));
    color.rgb *= lerp(g_Vec4_Param1.w, 1.0, lit);
    return color;
}

technique RenderPost
{
    pass P0
    {
        VertexShader = NULL;
        PixelShader = compile ps_2_0 LightPS();
    }
}
