// BloomBlur: keeps what is brighter than a threshold and blurs it (3 x 3 taps two pixels apart),
// the first half of a bloom; BloomCombine.fx adds the result back onto the original image.
//   g_Float_Param1   threshold: the brightness below which nothing glows (0..1)

texture g_Textur_SRC;
texture g_Textur_ORG;
float g_time;
float g_Float_Param1 = 0.7;
float g_Float_Param2 = 0.0;
float4 g_Vec4_Param1 = {0, 0, 0, 0};
float4 g_Vec4_Param2 = {0, 0, 0, 0};

float2 g_avTapPixels[9] = { -2, -2,   0, -2,   2, -2,
                            -2,  0,   0,  0,   2,  0,
                            -2,  2,   0,  2,   2,  2 };
float2 g_avTaps[9] < string ConvertPixelsToTexels = "g_avTapPixels"; >;

static const float kWeights[9] = { 0.0625, 0.125, 0.0625,
                                   0.125,  0.25,  0.125,
                                   0.0625, 0.125, 0.0625 };

sampler2D SrcSampler = sampler_state
{
    Texture = <g_Textur_SRC>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    AddressU = CLAMP;
    AddressV = CLAMP;
};

float4 BrightBlurPS(float2 uv : TEXCOORD0) : COLOR0
{
    float3 sum = 0;
    for (int i = 0; i < 9; i++)
    {
        float3 c = tex2D(SrcSampler, uv + g_avTaps[i]).rgb;
        sum += max(c - g_Float_Param1, 0) * kWeights[i];
    }
    return float4(sum / max(1.0 - g_Float_Param1, 0.001), 1.0);
}

technique RenderPost
{
    pass P0
    {
        VertexShader = NULL;
        PixelShader = compile ps_2_0 BrightBlurPS();
    }
}
