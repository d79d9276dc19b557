// Saturate: changes the colour saturation of the source and mixes the original image back in.
//   g_Float_Param1   saturation: 0 grey, 1 unchanged, above 1 more colourful
//   g_Float_Param2   how much of the original (unprocessed) image shows: 0 none, 1 only it

texture g_Textur_SRC;
texture g_Textur_ORG;
float g_time;
float g_Float_Param1 = 1.0;
float g_Float_Param2 = 0.0;
float4 g_Vec4_Param1 = {1, 1, 1, 1};
float4 g_Vec4_Param2 = {0, 0, 0, 0};

static const float3 kLuminance = { 0.299, 0.587, 0.114 };

sampler2D SrcSampler = sampler_state
{
    Texture = <g_Textur_SRC>;
    MinFilter = POINT;
    MagFilter = POINT;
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

// The source is read through the first coordinate set (it may be a scaled-down region), the
// original always through the second, which spans the whole image.
float4 SaturatePS(float2 uv : TEXCOORD0, float2 uvOriginal : TEXCOORD1) : COLOR0
{
    float4 color = tex2D(SrcSampler, uv);
    float grey = dot(color.rgb, kLuminance);
    color.rgb = lerp(grey.xxx, color.rgb, g_Float_Param1);
    float4 original = tex2D(OrgSampler, uvOriginal);
    return saturate(lerp(color, original, g_Float_Param2));
}

technique RenderPost
{
    pass P0
    {
        VertexShader = NULL;
        PixelShader = compile ps_2_0 SaturatePS();
    }
}
