// ColorGrade: brightness, contrast and a colour tint, with a soft dark vignette.
//   g_Float_Param1   brightness factor (1 unchanged)
//   g_Float_Param2   vignette strength: 0 none, 1 black corners
//   g_Vec4_Param1    tint colour (rgb) and contrast (a; 1 unchanged)

texture g_Textur_SRC;
texture g_Textur_ORG;
float g_time;
float g_Float_Param1 = 1.0;
float g_Float_Param2 = 0.0;
float4 g_Vec4_Param1 = {1, 1, 1, 1};
float4 g_Vec4_Param2 = {0, 0, 0, 0};

sampler2D SrcSampler = sampler_state
{
    Texture = <g_Textur_SRC>;
    MinFilter = POINT;
    MagFilter = POINT;
    AddressU = CLAMP;
    AddressV = CLAMP;
};

float3 contrast(float3 c, float amount)
{
    return (c - 0.5) * amount + 0.5;
}

float4 GradePS(float2 uv : TEXCOORD0, float2 screen : TEXCOORD1) : COLOR0
{
    float4 color = tex2D(SrcSampler, uv);
    float3 graded = contrast(color.rgb * g_Float_Param1, g_Vec4_Param1.a) * g_Vec4_Param1.rgb;
    float2 fromCentre = screen - 0.5;
    float edge = smoothstep(0.25, 0.75, length(fromCentre) * 1.4142);
    graded *= 1 - edge * g_Float_Param2;
    return float4(saturate(graded), color.a);
}

technique RenderPost
{
    pass P0
    {
        VertexShader = NULL;
        PixelShader = compile ps_2_0 GradePS();
    }
}
