float4 PS(float2 uv : TEXCOORD0) : COLOR0 { float s = 0; for (int i = 0; i < 1000; i++) for (int j = 0; j < 1000; j++) s += 1; return s; }
technique T { pass P { PixelShader = compile ps_2_0 PS(); } }
