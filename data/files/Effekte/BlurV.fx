// BlurV: a vertical 7-tap Gaussian blur of the source image (for the blur behind menus; its
// horizontal partner is BlurH.fx). The taps are given in pixels and converted to texels.
//   g_Float_Param1   spread: 1 = taps one pixel apart
//   g_Vec4_Param2    xy: the part of the source holding the image (see inRegion)

texture g_Textur_SRC;
texture g_Textur_ORG;
float g_time;
float g_Float_Param1 = 1.0;
float g_Float_Param2 = 0.0;
float4 g_Vec4_Param1 = {0, 0, 0, 0};
float4 g_Vec4_Param2 = {0, 0, 0, 0};

float2 g_avTapPixels[7] = { 0, -3,  0, -2,  0, -1,  0, 0,  0, 1,  0, 2,  0, 3 };
float2 g_avTaps[7] < string ConvertPixelsToTexels = "g_avTapPixels"; >;

static const float kWeights[7] = { 0.03125, 0.109375, 0.21875, 0.28125, 0.21875, 0.109375, 0.03125 };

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

float4 BlurPS(float2 uv : TEXCOORD0) : COLOR0
{
    float4 sum = 0;
    for (int i = 0; i < 7; i++)
        sum += tex2D(SrcSampler, inRegion(uv + g_avTaps[i] * g_Float_Param1)) * kWeights[i];
    return sum;
}

technique RenderPost
{
    pass P0
    {
        VertexShader = NULL;
        PixelShader = compile ps_2_0 BlurPS();
    }
}
