// MenuMix: the last step of the blur behind menus. Scales the reduced, blurred image back up to
// the whole screen, darkens and desaturates it, and mixes it over the original image by the fade.
//   g_Float_Param1   fade: 0 shows the original unchanged, 1 only the blurred image
//   g_Vec4_Param1    x: brightness of the blurred image (1 unchanged), y: its saturation (1 unchanged)
//   g_Vec4_Param2    xy: the part of the source holding the image (see inRegion)

texture g_Textur_SRC;
texture g_Textur_ORG;
float g_time;
float g_Float_Param1 = 1.0;
float g_Float_Param2 = 0.0;
float4 g_Vec4_Param1 = {0.8, 0.6, 0, 0};
float4 g_Vec4_Param2 = {0, 0, 0, 0};

static const float3 kLuminance = { 0.299, 0.587, 0.114 };

// The part of the source that holds the image: g_Vec4_Param2.xy (0 means all of it). Taps stay
// half a texel inside it, so a reduced image is not darkened by the cleared rest of its target.
float2 g_avHalfPixel[1] = { 0.5, 0.5 };
float2 g_avHalfTexel[1] < string ConvertPixelsToTexels = "g_avHalfPixel"; >;

float2 inRegion(float2 uv)
{
    float2 limit = lerp(float2(1, 1), g_Vec4_Param2.xy, step(0.0001, g_Vec4_Param2.xy));
    return min(uv, limit - g_avHalfTexel[0]);
}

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

float4 MixPS(float2 uv : TEXCOORD0, float2 uvOriginal : TEXCOORD1) : COLOR0
{
    float3 blurred = tex2D(SrcSampler, inRegion(uv)).rgb;
    float grey = dot(blurred, kLuminance);
    blurred = lerp(grey.xxx, blurred, g_Vec4_Param1.y) * g_Vec4_Param1.x;
    float4 original = tex2D(OrgSampler, uvOriginal);
    float3 mixed = lerp(original.rgb, saturate(blurred), saturate(g_Float_Param1));
    return float4(mixed, 1.0);
}

technique RenderPost
{
    // The quad goes back to the whole screen while it reads the reduced image.
    pass Up < float fScaleX = 2.0; float fScaleY = 2.0; >
    {
        VertexShader = NULL;
        PixelShader = compile ps_2_0 MixPS();
        AlphaBlendEnable = FALSE;
    }
}
