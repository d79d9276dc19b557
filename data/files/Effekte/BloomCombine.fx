// BloomCombine: adds the glow in the source (from BloomBlur.fx) onto the original image.
//   g_Float_Param1   bloom: how strongly the glow is added
//   g_Float_Param2   how much of the original image shows (1 unchanged)

texture g_Textur_SRC;
texture g_Textur_ORG;
float g_time;
float g_Float_Param1 = 1.0;
float g_Float_Param2 = 1.0;
float4 g_Vec4_Param1 = {0, 0, 0, 0};
float4 g_Vec4_Param2 = {0, 0, 0, 0};

sampler2D SrcSampler = sampler_state
{
    Texture = <g_Textur_SRC>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    AddressU = CLAMP;
    AddressV = CLAMP;
};

sampler2D OrgSampler = sampler_state
{
    Texture = <g_Textur_ORG>;
    MinFilter = POINT;
    MagFilter = POINT;
    AddressU = CLAMP;
    AddressV = CLAMP;
};

float4 CombinePS(float2 uv : TEXCOORD0, float2 uvOriginal : TEXCOORD1) : COLOR0
{
    float3 glow = tex2D(SrcSampler, uv).rgb;
    float3 original = tex2D(OrgSampler, uvOriginal).rgb;
    return float4(saturate(original * g_Float_Param2 + glow * g_Float_Param1), 1.0);
}

technique RenderPost
{
    pass P0
    {
        VertexShader = NULL;
        PixelShader = compile ps_2_0 CombinePS();
    }
}
