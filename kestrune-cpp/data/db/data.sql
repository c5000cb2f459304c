-- Development catalogue contents: fictional makers and models with realistic
-- figures. Lengths in metres, brightness in lumens, power in watts, weights in
-- kilograms, losses in percent. Reach polygons in picture widths.

PRAGMA foreign_keys = ON;
BEGIN;

INSERT INTO Brands (IdBrand, Label) VALUES
  (1, 'Aurelon'), (2, 'Veltrix'), (3, 'Norhaven'), (4, 'Kaspen');

INSERT INTO ChassisColor (IdChassisColor, Label) VALUES (1, 'Black'), (2, 'White'), (3, 'Graphite');
INSERT INTO LensMounting (IdLensMounting, Label) VALUES (1, 'Interchangeable'), (2, 'Built-In');
INSERT INTO Series (IdSerie, IdBrand, Label) VALUES
  (1, 1, 'Lumora'), (2, 1, 'Cinestra'), (3, 2, 'VX Install'), (4, 2, 'VX Pro'),
  (5, 3, 'Beacon'), (6, 3, 'Meridian'), (7, 4, 'KX');
INSERT INTO ChipTechnology (IdChipTechnology, Label) VALUES (1, 'DLP'), (2, '3LCD'), (3, 'LCoS');
INSERT INTO LampType (IdLampType, Label) VALUES (1, 'Lamp'), (2, 'Laser'), (3, 'LED');
INSERT INTO LensType (IdLensType, Label) VALUES
  (1, 'Zoom'), (2, 'Fixed'), (3, 'Ultra short throw'), (4, 'Periscope');
INSERT INTO AccessoryType (IdAccessoryType, Label) VALUES (1, 'Frame'), (2, 'Mount'), (3, 'Filter');
INSERT INTO FrameType (IdFrameType, Label) VALUES (1, 'Full frame'), (2, 'Half frame');

INSERT INTO Texture (IdTexture, Label, FileName, FileData, MimeType) VALUES
  (1, 'Satin white albedo', 'satin_white_albedo.png', X'89504E470D0A1A0A0000000D49484452000000040000000408020000002693092900000020494441540899637CF1EC211B03C32F06063606062638EB170303139C852E03002D7A09BD827EEE230000000049454E44AE426082', 'image/png'),
  (2, 'Satin white normal', 'satin_white_normal.png', X'89504E470D0A1A0A0000000D49484452000000040000000408020000002693092900000020494441540899636C68F8CFC6C0F08B81818D818109CEFAC5C0C00467A1CB00000A94090D95F56EDE0000000049454E44AE426082', 'image/png'),
  (3, 'Satin white roughness', 'satin_white_roughness.jpg', X'FFD8FFE000104A46494600010100000100010000FFDB0043000D090A0B0A080D0B0A0B0E0E0D0F13201513121213271C1E17202E2931302E292D2C333A4A3E333646372C2D405741464C4E525352323E5A615A50604A51524FFFC0000B080008000801011100FFC4001F0000010501010101010100000000000000000102030405060708090A0BFFC400B5100002010303020403050504040000017D01020300041105122131410613516107227114328191A1082342B1C11552D1F02433627282090A161718191A25262728292A3435363738393A434445464748494A535455565758595A636465666768696A737475767778797A838485868788898A92939495969798999AA2A3A4A5A6A7A8A9AAB2B3B4B5B6B7B8B9BAC2C3C4C5C6C7C8C9CAD2D3D4D5D6D7D8D9DAE1E2E3E4E5E6E7E8E9EAF1F2F3F4F5F6F7F8F9FAFFDA0008010100003F00CFD3E0E9C57FFFD9', 'image/jpeg'),
  (4, 'Graphite albedo', 'graphite_albedo.jpg', X'FFD8FFE000104A46494600010100000100010000FFDB0043000D090A0B0A080D0B0A0B0E0E0D0F13201513121213271C1E17202E2931302E292D2C333A4A3E333646372C2D405741464C4E525352323E5A615A50604A51524FFFC0000B080008000801011100FFC4001F0000010501010101010100000000000000000102030405060708090A0BFFC400B5100002010303020403050504040000017D01020300041105122131410613516107227114328191A1082342B1C11552D1F02433627282090A161718191A25262728292A3435363738393A434445464748494A535455565758595A636465666768696A737475767778797A838485868788898A92939495969798999AA2A3A4A5A6A7A8A9AAB2B3B4B5B6B7B8B9BAC2C3C4C5C6C7C8C9CAD2D3D4D5D6D7D8D9DAE1E2E3E4E5E6E7E8E9EAF1F2F3F4F5F6F7F8F9FAFFDA0008010100003F00C3D3E0E9C57FFFD9', 'image/jpeg'),
  (5, 'Placeholder without data', 'missing.png', NULL, 'image/png'),
  (6, 'Empty file', 'empty.png', X'', 'image/png');

INSERT INTO PbrMaterial (IdPbrMaterial, Label, AlbedoTextureId, AlbedoColor, NormalTextureId,
    RoughnessTextureId, RoughnessValue, MetalnessTextureId, MetalnessValue, OcclusionTextureId,
    EmissiveTextureId, EmissiveColor, EmissiveIntensity) VALUES
  (1, 'Body Matte Black', NULL, '#1A1A1C', NULL, NULL, 0.72, NULL, 0.0, NULL, NULL, NULL, NULL),
  (2, 'Body Satin White', 1, '#E8E6E1', 2, 3, NULL, NULL, 0.0, NULL, NULL, NULL, NULL),
  (3, 'LensBody', NULL, '#202022', NULL, NULL, 0.4, NULL, 0.85, NULL, NULL, NULL, NULL),
  (4, 'LensOff', NULL, '#0B0E14', NULL, NULL, 0.05, NULL, 0.0, NULL, NULL, NULL, NULL),
  (5, 'LensOn', NULL, '#F4F6FF', NULL, NULL, 0.05, NULL, 0.0, NULL, NULL, '#FFFFFF', 4.0),
  (6, '', NULL, '#777777', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (7, 'Frame Aluminium', NULL, '#B8BBBE', NULL, NULL, 0.35, NULL, 1.0, NULL, NULL, NULL, NULL),
  (8, 'Body Graphite', 4, NULL, NULL, NULL, 0.6, NULL, 0.1, NULL, NULL, NULL, NULL),
  (9, 'LensBody', NULL, '#303030', NULL, NULL, 0.5, NULL, 0.5, NULL, NULL, NULL, NULL);

-- Bodies: a box with UVs, a two-part body with transforms, procedural casings. A mesh
-- body has its lens mount at the origin on its front face and lies behind it (-z).
INSERT INTO Model3D (Model3DName, ModelFile, FileFormat, CreatedAt) VALUES
  ('body_aur_l12', '{"meshes":[{"transform":{"scale":{"x":1,"y":1,"z":1},"position":{"x":0,"y":0,"z":0}},
    "vertices":[[-0.265,-0.1,-0.55],[0.265,-0.1,-0.55],[0.265,0.1,-0.55],[-0.265,0.1,-0.55],
                [-0.265,-0.1,0],[0.265,-0.1,0],[0.265,0.1,0],[-0.265,0.1,0]],
    "uvs":[[0,0],[1,0],[1,1],[0,1],[0,0],[1,0],[1,1],[0,1]],
    "faces":[[0,3,2,1],[4,5,6,7],[0,4,7,3],[1,2,6,5],[3,7,6,2],[0,1,5,4]],
    "face_materials":[0,0,0,0,0,0]}],
    "materials":[{"index":0,"name":"Body"}]}', 'json', '2026-03-02 10:15:00'),
  ('body_aur_l20', '{"meshes":[
     {"transform":{"scale":{"x":0.62,"y":0.25,"z":0.70},"position":{"x":-0.35,"y":0,"z":0}},
      "vertices":[[-0.5,-0.5,-0.5],[0.5,-0.5,-0.5],[0.5,0.5,-0.5],[-0.5,0.5,-0.5],
                  [-0.5,-0.5,0.5],[0.5,-0.5,0.5],[0.5,0.5,0.5],[-0.5,0.5,0.5]],
      "faces":[[0,3,2,1],[4,5,6,7],[0,4,7,3],[1,2,6,5],[3,7,6,2],[0,1,5,4]],
      "face_materials":[0,0,0,0,0,0]},
     {"transform":{"scale":{"x":-0.1,"y":0.05,"z":0.4},"position":{"x":-0.45,"y":0.13,"z":0}},
      "vertices":[[-0.5,0,-0.5],[0.5,0,-0.5],[0.5,0,0.5],[-0.5,0,0.5]],
      "faces":[[0,1,2,3]],
      "face_materials":[1]}],
    "materials":[{"index":0,"name":"Body"},{"index":1,"name":"Vent"}]}', 'json', '2026-03-02 10:16:00'),
  ('body_procedural_compact', '{"format":"tarsel.procedural3d","version":1,"units":"m","name":"Compact casing",
    "kind":"projector","body":{"width":0.34,"height":0.12,"depth":0.29},"lensMount":{"offsetX":0.07,"offsetY":-0.01}}',
    'procedural', '2026-03-02 10:17:00'),
  ('body_nrh_b14_fbx', 'Kaydara FBX Binary placeholder', 'fbx', '2026-03-02 10:18:00'),
  ('body_broken', '{"meshes":[{"vertices":[[0,0,0],[1,0,0]', 'json', '2026-03-02 10:19:00'),
  ('body_kx_hd', '{"meshes":[{"vertices":[[-0.16,-0.045,-0.26],[0.16,-0.045,-0.26],[0.16,0.045,-0.26],[-0.16,0.045,-0.26],
                [-0.16,-0.045,0],[0.16,-0.045,0],[0.16,0.045,0],[-0.16,0.045,0]],
    "faces":[[0,3,2,1],[4,5,6,7],[0,4,7,3],[1,2,6,5],[3,7,6,2],[0,1,5,4]]}]}', 'json', '2026-03-02 10:20:00'),
  ('body_vlx_6000w', '{"meshes":[{"vertices":[[-0.235,-0.075,-0.4],[0.235,-0.075,-0.4],[0.235,0.075,-0.4],[-0.235,0.075,-0.4],
                [-0.235,-0.075,0],[0.235,-0.075,0],[0.235,0.075,0],[-0.235,0.075,0]],
    "faces":[[0,3,2,1],[4,5,6,7],[0,4,7,3],[1,2,6,5],[3,7,6,2],[0,1,5,4]],
    "face_materials":[0,0,0,0,0,0]}],
    "materials":[{"index":0,"name":""}]}', 'json', '2026-03-02 10:21:00'),
  -- Lenses: the zone convention (LensOn glass, LensOff barrel), anchors, procedural shapes.
  -- A mesh lens runs from its mount at the origin forward along +z to its glass. Its
  -- nodes are written a quarter turn about the vertical from the mesh (a mesh point
  -- (x, y, z) is the node point (z, y, -x)): BoxOrigin on the glass, the direction node
  -- one metre further along the beam.
  ('lens_aur_zoom', '{"meshes":[{"vertices":[[0.05,-0.05,0],[-0.05,-0.05,0],[-0.05,0.05,0],[0.05,0.05,0],
                  [0.04,-0.04,0.16],[-0.04,-0.04,0.16],[-0.04,0.04,0.16],[0.04,0.04,0.16]],
      "faces":[[4,5,6],[4,6,7],[0,1,5,4],[1,2,6,5],[3,0,4,7]],
      "face_materials":[0,0,1,2,-1]}],
    "materials":[{"index":0,"name":"LensOn"},{"index":1,"name":"LensOff"},{"index":2,"name":"Glass"}],
    "nodes":[{"name":"BoxOrigin","transform":{"position":{"x":0.16,"y":0,"z":0},"rotation":{"y":0}}},
             {"name":"Direction_Projection","transform":{"position":{"x":1.16,"y":0,"z":0}}}]}', 'json', '2026-03-02 11:00:00'),
  ('lens_vlx_zoom', '{"meshes":[{"vertices":[[0.06,-0.06,0],[-0.06,-0.06,0],[-0.06,0.06,0],[0.06,0.06,0],
                  [0.05,-0.05,0.2],[-0.05,-0.05,0.2],[-0.05,0.05,0.2],[0.05,0.05,0.2]],
      "faces":[[4,5,6],[4,6,7],[0,1,5,4],[1,2,6,5],[2,3,7,6],[3,0,4,7]],
      "face_materials":[0,0,0,0,0,0]}],
    "materials":[{"index":0,"name":"LensOff"}],
    "nodes":[{"name":"BoxOrigin","transform":{"position":{"x":0.2,"y":0,"z":0}}},
             {"name":"Dir","transform":{"position":{"x":1.2,"y":0,"z":0}}}]}', 'json', '2026-03-02 11:01:00'),
  ('lens_names_empty', '{"meshes":[{"vertices":[[0.07,-0.07,0],[-0.07,-0.07,0],[-0.07,0.07,0],[0.07,0.07,0],
                  [0.06,-0.06,0.18],[-0.06,-0.06,0.18],[-0.06,0.06,0.18],[0.06,0.06,0.18]],
      "faces":[[4,5,6],[4,6,7],[0,1,5,4],[1,2,6,5],[2,3,7,6],[3,0,4,7]],
      "face_materials":[0,0,0,0,0,0]}],
    "materials":[{"index":0,"name":""}],
    "nodes":[{"name":"BoxOrigin","transform":{"position":{"x":0.18,"y":0,"z":0}}},
             {"name":"Direction_Projection","transform":{"position":{"x":1.18,"y":0,"z":0}}}]}', 'json', '2026-03-02 11:02:00'),
  ('lens_proc_straight', '{"format":"tarsel.procedural3d","version":1,"units":"m","kind":"lens",
    "lens":{"type":"straight","diameter":0.11,"l1":0.09}}', 'procedural', '2026-03-02 11:03:00'),
  ('lens_proc_bent90', '{"format":"tarsel.procedural3d","version":1,"units":"m","kind":"lens",
    "lens":{"type":"bent90","diameter":0.12,"l1":0.06,"l2":0.22,"rotationDeg":-90}}', 'procedural', '2026-03-02 11:04:00'),
  ('lens_proc_bent180', '{"format":"tarsel.procedural3d","version":1,"units":"m","kind":"lens",
    "lens":{"type":"bent180","diameter":0.1,"l1":0.05,"l2":0.18,"l3":0.14}}', 'procedural', '2026-03-02 11:05:00'),
  ('frame_aur_l', '{"meshes":[{"vertices":[[-0.32,-0.13,-0.72],[0.32,-0.13,-0.72],[0.32,-0.13,0],[-0.32,-0.13,0],
                  [-0.32,0.132,-0.72],[0.32,0.132,-0.72],[0.32,0.132,0],[-0.32,0.132,0]],
      "faces":[[0,1,2,3],[4,7,6,5],[0,4,5,1],[2,6,7,3]],"face_materials":[0,0,0,0]}],
    "materials":[{"index":0,"name":"Frame"}]}', 'json', '2026-03-02 11:06:00');

INSERT INTO Model3DMaterial (Model3DName, SlotIndex, SlotName, IdPbrMaterial, IdPbrMaterialOn) VALUES
  ('body_aur_l12', 0, 'Body', 1, NULL),
  ('body_aur_l20', 0, 'Body', 2, NULL),
  ('body_aur_l20', 1, 'Vent', 1, NULL),
  ('body_kx_hd', 0, 'Body', 8, NULL),
  ('lens_aur_zoom', 0, 'LensOn', 4, 5),
  ('lens_aur_zoom', 1, 'LensOff', 3, NULL),
  ('lens_aur_zoom', 2, 'Glass', 4, NULL),
  ('lens_vlx_zoom', 0, 'LensOff', 3, NULL),
  ('lens_names_empty', 0, NULL, 3, NULL),
  ('body_vlx_6000w', 0, NULL, 1, NULL),
  ('frame_aur_l', 0, 'Frame', 7, NULL);

-- Projectors, by brand. Columns in catalogue order.
INSERT INTO Projectors (IdProjector, IdBrand, Label, Ref, MatrixH, MatrixV, Width, Height, Depth,
    Model3DName, StackMaxWNF, IdChipTechnology, ChipSizeD, IdLampType, LumensNormalISO,
    LumensNormalANSI, LumensEcoISO, LumensEcoANSI, ImageRatioH, ImageRatioV, Weight,
    PowerNormal220, PowerEco220, HasQuadPixelDrive, IdPbrMaterial, RefreshRate, ContrastRatio,
    VInclination, HInclination, PowerStrike220, ChipSizeL, StackHeightWNF, IdChassisColor,
    IdLensMounting, IdSerie) VALUES
  (1, 1, 'Lumora L12', 'AUR-L12', 1920, 1200, 0.530, 0.200, 0.550, 'body_aur_l12', 2, 1, 0.67, 2,
   12000, 12500, 8400, 8750, 16, 10, 28.5, 1050, 720, 0, 1, 60, 20000, 360, 360, NULL, NULL, 0.212, 1, 1, 1),
  (2, 1, 'Lumora L20U', 'AUR-L20U', 3840, 2160, 0.620, 0.250, 0.700, 'body_aur_l20', 3, 1, 0.67, 2,
   20000, 21000, 14000, 14700, 16, 9, 46.0, 1780, 1190, 1, 2, 60, 25000, 360, 360, NULL, NULL, 0.265, 2, 1, 1),
  (3, 1, 'Lumora S7', 'AUR-S7', 1920, 1080, 0.340, 0.120, 0.290, 'body_procedural_compact', 0, 1, 0.65, 3,
   7000, 7200, 4900, 5000, 16, 9, 9.2, 420, 300, 0, 1, 60, 3000000, 30, 15, NULL, NULL, NULL, 2, 2, 1),
  (4, 1, 'Cinestra C31', 'AUR-C31', 4096, 2160, 0.730, 0.330, 1.020, 'body_aur_l20', 2, 1, 1.38, 2,
   31000, 32000, 22000, 22500, 256, 135, 98.0, 2900, 2000, 0, 8, 120, 2500, 20, 360, 3200, 1.38, 0.350, 3, 1, 2),
  (5, 2, 'VX-6000W', 'VLX-6000W', 1920, 1200, 0.470, 0.150, 0.400, 'body_vlx_6000w', 0, 2, 0.76, 1,
   6000, 6000, 4800, 4800, 16, 10, 11.8, 450, 350, 0, 1, 60, 2500, 360, 360, 520, 0.76, NULL, 1, 1, 3),
  (6, 2, 'VX-9000U', 'VLX-9000U', 1920, 1200, 0.545, 0.196, 0.436, 'body_aur_l12', 2, 2, 0.76, 2,
   9000, 9000, 6300, 6300, 16, 10, 22.1, 690, 480, 0, 1, 60, 2500000, 360, 360, NULL, 0.76, 0.196, 1, 1, 3),
  (7, 2, 'VX-15K', 'VLX-15K', 3840, 2160, 0.620, 0.245, 0.790, 'body_aur_l20', 3, 2, 1.0, 2,
   15000, 15000, 10500, 10500, 16, 9, 46.8, 1320, 920, 1, 2, 60, 3000000, 360, 360, NULL, 1.0, 0.245, 1, 1, 4),
  (8, 2, 'VX-Pro 40', 'VLX-P40', 4096, 2160, 0.700, 0.300, 0.980, 'body_aur_l20', 2, 2, 1.2, 2,
   40000, 40000, 28000, 28000, 256, 135, 120.0, 3800, 2700, 0, 8, 60, 20000, 30, 360, 4200, 1.2, 0.302, 3, 1, 4),
  (9, 3, 'Beacon B10', 'NRH-B10', 1920, 1080, 0.380, 0.140, 0.320, 'body_not_in_catalogue', 0, 1, 0.47, 3,
   4000, 4200, 2800, 2900, 16, 9, 7.4, 260, 190, 0, 1, 60, 100000, 30, 15, NULL, NULL, NULL, 2, 2, 5),
  (10, 3, 'Beacon B14', 'NRH-B14', 1920, 1200, 0.440, 0.170, 0.410, 'body_nrh_b14_fbx', 2, 1, 0.67, 3,
   8000, 8200, 5600, 5750, 16, 10, 16.5, 540, 390, 0, 1, 60, 100000, 360, 360, NULL, NULL, 0.172, 1, 1, 5),
  (11, 3, 'Meridian M22', 'NRH-M22', 3840, 2160, 0.600, 0.240, 0.750, 'body_aur_l20', 2, 1, 0.9, 2,
   22000, 22500, 15400, 15750, 16, 9, 58.0, 1950, 1350, 1, 2, 60, 10000, 360, 360, NULL, 0.9, 0.243, 1, 1, 6),
  (12, 3, 'Meridian M30', 'NRH-M30', 4096, 2160, 0.720, 0.320, 0.990, 'body_broken', 2, 1, 1.38, 2,
   30000, 30500, 21000, 21350, 256, 135, 95.5, 2750, 1900, 0, 8, 120, 2000, 20, 360, NULL, 1.38, 0.325, 3, 1, 6),
  (13, 4, 'KX-510', NULL, 1920, 1080, 0.310, 0.110, 0.260, NULL, 0, 3, 0.61, 1,
   5100, 5000, 3600, 3500, 16, 9, 5.9, 320, 240, 0, 1, 60, 60000, 30, 15, 380, 0.61, NULL, 1, 2, 7),
  (14, 4, 'KX-720', 'KSP-720', 1920, 1200, 0.480, 0.180, 0.460, 'body_aur_l12', 2, 3, 0.74, 2,
   7200, 7000, 5000, 4900, 16, 10, 19.0, 600, 430, 0, 1, 60, 1000000, 360, 360, NULL, 0.74, 0.182, 1, 1, 7),
  (15, 4, 'KX-4K Studio', 'KSP-4KS', 4096, 2160, 0.560, 0.230, 0.620, 'body_aur_l20', 2, 3, 0.74, 2,
   10000, 9800, 7000, 6900, 256, 135, 39.0, 980, 700, 0, 8, 120, 1000000, 360, 360, NULL, 0.74, 0.231, 3, 1, 7),
  (16, 4, 'KX-HD Compact', 'KSP-HDC', 1920, 1080, 0.320, 0.090, 0.260, 'body_kx_hd', NULL, NULL, NULL, NULL,
   NULL, 3300, NULL, NULL, 16, 9, NULL, NULL, NULL, NULL, 6, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);

INSERT INTO Lenses (IdLens, Ref, Label, Model3DName, IdBrand, Weight, IdPbrMaterial, IdLensType, MinFValue, MaxFValue) VALUES
  (1, 'AUR-ZL-W', 'AL wide zoom 0.75-0.93:1', 'lens_aur_zoom', 1, 4.1, 3, 1, 1.85, 2.3),
  (2, 'AUR-ZL-S', 'AL standard zoom 1.22-1.53:1', 'lens_aur_zoom', 1, 3.2, 3, 1, 1.85, 2.25),
  (3, 'AUR-ZL-M', 'AL mid zoom 1.52-2.92:1', 'lens_aur_zoom', 1, 3.6, 3, 1, 1.86, 2.48),
  (4, 'AUR-ZL-T', 'AL tele zoom 2.90-5.50:1', 'lens_aur_zoom', 1, 4.4, 3, 1, 1.85, 2.48),
  (5, 'AUR-UST-90', 'AL ultra short throw 0.38:1', 'lens_proc_bent90', 1, 9.8, 3, 3, 1.9, 1.9),
  (6, 'AUR-PS-180', 'AL periscope 0.65:1', 'lens_proc_bent180', 1, 7.2, 3, 4, 2.0, 2.0),
  (7, 'AUR-FX-S', 'AL fixed short 0.67:1', 'lens_proc_straight', 1, 2.4, NULL, 2, 2.0, 2.0),
  (8, 'AUR-CZ-S', 'AL cinema zoom 1.39-2.10:1', 'lens_aur_zoom', 1, 5.2, 3, 1, 1.7, 2.0),
  (9, 'AUR-CZ-L', 'AL cinema long zoom 2.10-3.40:1', 'lens_aur_zoom', 1, 5.9, 3, 1, 1.8, 2.1),
  (10, 'VLX-L10', 'VX zoom 1.50-2.00:1', 'lens_vlx_zoom', 2, 2.9, 3, 1, 1.7, 2.1),
  (11, NULL, 'VX fixed short 0.80:1', 'lens_vlx_zoom', 2, 2.1, 3, 2, 2.0, 2.0),
  (12, '', 'VX legacy zoom 1.70-2.90:1', 'lens_vlx_zoom', 2, 3.0, 6, 1, 1.8, 2.4),
  (13, 'VLX-L13', 'VX wide zoom 0.90-1.10:1', 'lens_vlx_zoom', 2, 3.4, 3, 1, 1.85, 2.05),
  (14, 'VLX-L14', 'VX standard zoom 1.30-1.75:1', 'lens_vlx_zoom', 2, 2.8, 3, 1, 1.75, 2.15),
  (15, 'VLX-L15', 'VX long zoom 3.00-6.00:1', 'lens_vlx_zoom', 2, 4.9, 3, 1, 1.9, 2.6),
  (16, 'VLX-L16', 'VX ultra short throw 0.35:1', 'lens_names_empty', 2, 8.5, 3, 3, 2.0, 2.0),
  (17, 'VLX-L17', 'VX tele zoom 2.00-4.00:1', 'lens_vlx_zoom', 2, 3.9, 3, 1, 1.8, 2.4),
  (18, 'NRH-Z1', 'Meridian zoom 1.20-1.90:1', 'lens_aur_zoom', 3, 3.1, 3, 1, 1.8, 2.2),
  (19, 'NRH-Z2', 'Meridian long zoom 1.90-3.60:1', 'lens_aur_zoom', 3, 3.8, 3, 1, 1.8, 2.4),
  (20, 'VLX-L20', 'VX wide zoom 0.75-0.95:1', 'lens_vlx_zoom', 2, 4.0, 3, 1, 1.9, 2.1),
  (21, 'NRH-W1', 'Meridian wide zoom 0.80-1.00:1', 'lens_aur_zoom', 3, 3.7, 3, 1, 1.9, 2.2),
  (22, 'NRH-FX', 'Beacon fixed 1.30:1', '', 3, NULL, NULL, 2, 2.0, 2.0),
  (23, 'NRH-UST', 'Meridian ultra short throw 0.25:1', 'lens_proc_bent90', 3, 11.0, 3, 3, 2.1, 2.1),
  (24, 'KSP-Z1', 'KX zoom 1.40-2.24:1', 'lens_aur_zoom', 4, 3.3, 3, 1, 1.7, 2.3),
  (25, 'KSP-Z2', 'KX long zoom 2.24-4.50:1', 'lens_aur_zoom', 4, 4.1, 3, 1, 1.8, 2.5),
  (26, 'KSP-W', 'KX wide zoom 0.90-1.10:1', 'lens_aur_zoom', 4, 3.9, 3, 1, 1.85, 2.1),
  (27, 'KSP-FX', 'KX fixed 0.50:1', 'lens_proc_straight', 4, NULL, NULL, 2, NULL, NULL),
  (28, 'KSP-Z3', 'KX short zoom 1.00-1.30:1', 'lens_aur_zoom', 4, 3.0, 3, 1, 1.8, 2.1),
  (29, 'KSP-C', 'KX cinema zoom 1.60-2.40:1', 'lens_aur_zoom', 4, 4.6, 3, 1, 1.6, 2.0),
  (30, 'VLX-L30', 'VX tele zoom 2.50-5.00:1', 'lens_vlx_zoom', 2, 4.3, 3, 1, 1.85, 2.5);

-- Lens-to-projector optics. Throw formulas: LW/LT = wide/tele end, SW = of
-- screen width, L = of throw distance; MH/MV/RMH/RMV = matrix pixels.
INSERT INTO Relations (IdProjector, IdLens, CommercialRatioMin, CommercialRatioMax,
    FormulaRatioLWSW, FormulaRatioLTSW, FormulaRatioLWL, FormulaRatioLTL, ImageCirclePolygon,
    IsDefault, CenterLensX, CenterLensY, PriorityLensesRange, LuminosityLossW, LuminosityLossT) VALUES
  (1, 1, 0.75, 0.93, '0,75 + 0,012/SW', '0,93 + 0,015/SW', '0.75*L/(L - 0.009)', '0.93*L/(L - 0.014)',
   '[{"x":-0.5,"y":-0.5},{"x":0.5,"y":-0.5},{"x":0.6,"y":-0.3125},{"x":0.6,"y":0.3125},{"x":0.5,"y":0.5},{"x":-0.5,"y":0.5},{"x":-0.6,"y":0.3125},{"x":-0.6,"y":-0.3125}]', 0, 0.0, 0.0, 2, 0, 0),
  (1, 2, 1.22, 1.53, '1.22 + 0.015/SW', '1.53 + 0.02/SW', '1.22*L/(L - 0.018)', '1.53*L/(L - 0.03)',
   '[{"x":-0.5,"y":-0.625},{"x":0.5,"y":-0.625},{"x":0.65,"y":-0.3125},{"x":0.65,"y":0.3125},{"x":0.5,"y":0.625},{"x":-0.5,"y":0.625},{"x":-0.65,"y":0.3125},{"x":-0.65,"y":-0.3125}]', 1, 0.0, 0.0, 1, 0, 2.5),
  (1, 3, 1.52, 2.92, '1.52 + 0.00001*RMH/SW', '2.92 + 0.00002*RMH/SW', '1.52 + 0.02/L', '2.92 + 0.05/L',
   '[{"x":-0.5,"y":-0.65625},{"x":0.5,"y":-0.65625},{"x":0.7,"y":-0.3125},{"x":0.7,"y":0.3125},{"x":0.5,"y":0.65625},{"x":-0.5,"y":0.65625},{"x":-0.7,"y":0.3125},{"x":-0.7,"y":-0.3125}]', 0, 0.0, 0.0, 3, 0, 5),
  (1, 5, 0.38, 0.38, '0.38', '0.38', '0.38', '0.38', '[{"x":-0.500001,"y":-0.312501},{"x":0.500001,"y":-0.312501},{"x":0.500001,"y":0.312501},{"x":-0.500001,"y":0.312501}]',
   0, 0.0, 0.2, 4, 8, 8),
  (2, 2, 1.22, 1.53, '1.22 + 0.015/SW', '1.53 + 0.02/SW', '1.22*L/(L - 0.018)', '1.53*L/(L - 0.03)',
   '[{"x":-0.5,"y":-0.5625},{"x":0.5,"y":-0.5625},{"x":0.65,"y":-0.28125},{"x":0.65,"y":0.28125},{"x":0.5,"y":0.5625},{"x":-0.5,"y":0.5625},{"x":-0.65,"y":0.28125},{"x":-0.65,"y":-0.28125}]', 1, 0.0, 0.0, 1, 0, 3),
  (2, 4, 2.90, 5.50, '2.9 + 0.04/SW', '5.5 + 0.06/SW', '2.9 + 0.05/L', '5.5 + 0.08/L',
   '[{"x":-0.5,"y":-0.61875},{"x":0.5,"y":-0.61875},{"x":0.75,"y":-0.28125},{"x":0.75,"y":0.28125},{"x":0.5,"y":0.61875},{"x":-0.5,"y":0.61875},{"x":-0.75,"y":0.28125},{"x":-0.75,"y":-0.28125}]', 0, 0.0, 0.0, 3, 4, 12),
  (2, 6, 0.65, 0.65, 'RACINE(0,4225)', 'sqrt(0.4225)', '0.65', '0.65',
   '[{"x":-0.5,"y":-0.39375},{"x":0.5,"y":-0.39375},{"x":0.58,"y":-0.28125},{"x":0.58,"y":0.28125},{"x":0.5,"y":0.39375},{"x":-0.5,"y":0.39375},{"x":-0.58,"y":0.28125},{"x":-0.58,"y":-0.28125}]',
   0, 0.0, -0.05, 4, 15, 15),
  (2, 7, 0.67, 0.67, '0.67', '0.67', '0.67', '0.67', '[{"x":-0.5,"y":-0.365625},{"x":0.5,"y":-0.365625},{"x":0.55,"y":-0.28125},{"x":0.55,"y":0.28125},{"x":0.5,"y":0.365625},{"x":-0.5,"y":0.365625},{"x":-0.55,"y":0.28125},{"x":-0.55,"y":-0.28125}]',
   0, 0.0, 0.0, 2, 0, 0),
  (3, 7, 0.67, 0.67, '0.67', '0.67', '0.67', '0.67', '[{"x":-0.500001,"y":-0.281251},{"x":0.500001,"y":-0.281251},{"x":0.500001,"y":0.281251},{"x":-0.500001,"y":0.281251}]', 1, 0.07, -0.01, 0, NULL, NULL),
  (4, 3, 1.52, 2.92, '1.52 + 0.02/SW', '2.92 + 0.04/SW', '1.52 + 0.02/L', '2.92 + 0.05/L',
   '[{"x":-0.5,"y":-0.5537109},{"x":0.5,"y":-0.5537109},{"x":0.7,"y":-0.2636719},{"x":0.7,"y":0.2636719},{"x":0.5,"y":0.5537109},{"x":-0.5,"y":0.5537109},{"x":-0.7,"y":0.2636719},{"x":-0.7,"y":-0.2636719}]', 0, 0.0, 0.0, 2, 0, 6),
  (4, 8, 1.39, 2.10, '1.39 + 0.02/SW', '2.1 + 0.03/SW', '1.39*L/(L - 0.02)', '2.1*L/(L - 0.035)',
   '[{"x":-0.5,"y":-0.5273438},{"x":0.5,"y":-0.5273438},{"x":0.65,"y":-0.2636719},{"x":0.65,"y":0.2636719},{"x":0.5,"y":0.5273438},{"x":-0.5,"y":0.5273438},{"x":-0.65,"y":0.2636719},{"x":-0.65,"y":-0.2636719}]',
   1, 0.0, 0.0, 1, 0, 4),
  (4, 9, 2.10, 3.40, '2.1 + 0.03/SW', '3.4 + 0.05/SW', '2.1 + 0.03/L', '3.4 + 0.06/L',
   '[{"x":-0.5,"y":-0.5800781},{"x":0.5,"y":-0.5800781},{"x":0.75,"y":-0.2636719},{"x":0.75,"y":0.2636719},{"x":0.5,"y":0.5800781},{"x":-0.5,"y":0.5800781},{"x":-0.75,"y":0.2636719},{"x":-0.75,"y":-0.2636719}]', 0, 0.0, 0.0, 3, 2, 9),
  (5, 11, 0.80, 0.80, '0.8', '0.8', '0.8', '0.8', '[{"x":-0.5,"y":-0.40625},{"x":0.5,"y":-0.40625},{"x":0.55,"y":-0.3125},{"x":0.55,"y":0.3125},{"x":0.5,"y":0.40625},{"x":-0.5,"y":0.40625},{"x":-0.55,"y":0.3125},{"x":-0.55,"y":-0.3125}]',
   1, 0.0, 0.0, 1, 0, 0),
  (5, 12, 1.70, 2.90, '1.7 + 0.02/SW', '2.9 + 0.04/SW', '1.7 + 0.02/L', '2.9 + 0.05/L', '', 0, 0.0, 0.0, 2, NULL, NULL),
  (5, 13, 0.90, 1.10, '0.9 + 0.01/SW', '1.1 + 0.012/SW', '0.9 + 0.01/L', '1.1 + 0.012/L',
   '[{"x":-0.5,"y":-0.5},{"x":0.5,"y":-0.5},{"x":0.6,"y":-0.3125},{"x":0.6,"y":0.3125},{"x":0.5,"y":0.5},{"x":-0.5,"y":0.5},{"x":-0.6,"y":0.3125},{"x":-0.6,"y":-0.3125}]', 0, 0.0, 0.0, 3, 3, 1),
  (6, 13, 0.90, 1.10, '0.9 + 0.01/SW', '1.1 + 0.012/SW', '0.9 + 0.01/L', '1.1 + 0.012/L',
   '[{"x":-0.5,"y":-0.5},{"x":0.5,"y":-0.5},{"x":0.6,"y":-0.3125},{"x":0.6,"y":0.3125},{"x":0.5,"y":0.5},{"x":-0.5,"y":0.5},{"x":-0.6,"y":0.3125},{"x":-0.6,"y":-0.3125}]', 0, 0.0, 0.0, 1, 3, 1),
  (6, 14, 1.30, 1.75, '1.3 + 0.015/SW', '1.75 + 0.02/SW', '1.3*L/(L - 0.02)', '1.75*L/(L - 0.03)',
   '[{"x":-0.5,"y":-0.625},{"x":0.5,"y":-0.625},{"x":0.65,"y":-0.3125},{"x":0.65,"y":0.3125},{"x":0.5,"y":0.625},{"x":-0.5,"y":0.625},{"x":-0.65,"y":0.3125},{"x":-0.65,"y":-0.3125}]',
   1, 0.0, 0.0, 2, 0, 2),
  (6, 15, 3.00, 6.00, '3 + 0.05/SW', '6 + 0.08/SW', '3 + 0.05/L', '6 + 0.08/L',
   '[{"x":-0.5,"y":-0.6875},{"x":0.5,"y":-0.6875},{"x":0.75,"y":-0.3125},{"x":0.75,"y":0.3125},{"x":0.5,"y":0.6875},{"x":-0.5,"y":0.6875},{"x":-0.75,"y":0.3125},{"x":-0.75,"y":-0.3125}]', 0, 0.0, 0.0, 4, 6, 18),
  (6, 16, 0.35, 0.35, '0.35', '0.35', '0.35', '0.35', '[{"x":-0.500001,"y":-0.312501},{"x":0.500001,"y":-0.312501},{"x":0.500001,"y":0.312501},{"x":-0.500001,"y":0.312501}]', 0, 0.0, 0.25, 5, 10, 10),
  (7, 10, 1.50, 2.00, '1.5 + 0.02/SW', '2 + 0.025/SW', '1.5*L/(L - 0.02)', '2*L/(L - 0.03)',
   '[{"x":-0.5,"y":-0.5625},{"x":0.5,"y":-0.5625},{"x":0.65,"y":-0.28125},{"x":0.65,"y":0.28125},{"x":0.5,"y":0.5625},{"x":-0.5,"y":0.5625},{"x":-0.65,"y":0.28125},{"x":-0.65,"y":-0.28125}]', 0, 0.0, 0.0, 2, 0, 3),
  (7, 20, 0.75, 0.95, '0.75 + 0.01/SW', '0.95 + 0.012/SW', '0.75 + 0.01/L', '0.95 + 0.012/L',
   '[{"x":-0.5,"y":-0.45},{"x":0.5,"y":-0.45},{"x":0.6,"y":-0.28125},{"x":0.6,"y":0.28125},{"x":0.5,"y":0.45},{"x":-0.5,"y":0.45},{"x":-0.6,"y":0.28125},{"x":-0.6,"y":-0.28125}]', 0, 0.0, 0.0, 0, 2, 2),
  (7, 30, 2.50, 5.00, '2.5 + 0.04/SW', '5 + 0.06/SW', 'RACINE(6,25 + 0,1/L)', 'sqrt(25 + 0.6/L)',
   '[{"x":-0.5,"y":-0.61875},{"x":0.5,"y":-0.61875},{"x":0.75,"y":-0.28125},{"x":0.75,"y":0.28125},{"x":0.5,"y":0.61875},{"x":-0.5,"y":0.61875},{"x":-0.75,"y":0.28125},{"x":-0.75,"y":-0.28125}]', 1, 0.0, 0.0, 1, 5, 14),
  (7, 40, 1.00, 1.20, '1.0', '1.2', '1.0', '1.2', '', 0, 0.0, 0.0, 3, NULL, NULL),
  (8, 13, 0.90, 1.10, '0.9 + 0.01/SW', '1.1 + 0.012/SW', '0.9 + 0.01/L', '1.1 + 0.012/L',
   '[{"x":-0.5,"y":-0.421875},{"x":0.5,"y":-0.421875},{"x":0.6,"y":-0.2636719},{"x":0.6,"y":0.2636719},{"x":0.5,"y":0.421875},{"x":-0.5,"y":0.421875},{"x":-0.6,"y":0.2636719},{"x":-0.6,"y":-0.2636719}]',
   1, 0.0, 0.0, 1, 3, 1),
  (8, 14, 1.30, 1.75, '1.3 + 0.015/SW', '1.75 + 0.02/SW', '1.3 + 0.015/L', '1.75 + 0.02/L',
   '[{"x":-0.5,"y":-0.5273438},{"x":0.5,"y":-0.5273438},{"x":0.65,"y":-0.2636719},{"x":0.65,"y":0.2636719},{"x":0.5,"y":0.5273438},{"x":-0.5,"y":0.5273438},{"x":-0.65,"y":0.2636719},{"x":-0.65,"y":-0.2636719}]', 1, 0.0, 0.0, 1, 0, 2),
  (8, 17, 2.00, 4.00, '2 + 0.03/SW', '4 + 0.05/SW', '2 + 0.03/L', '4 + 0.05/L',
   '[{"x":-0.5,"y":-0.5800781},{"x":0.5,"y":-0.5800781},{"x":0.75,"y":-0.2636719},{"x":0.75,"y":0.2636719},{"x":0.5,"y":0.5800781},{"x":-0.5,"y":0.5800781},{"x":-0.75,"y":0.2636719},{"x":-0.75,"y":-0.2636719}]', 0, 0.0, 0.0, 2, 4, 10),
  (9, 22, 1.30, 1.30, '1.3', '1.3', '1.3', '1.3', NULL, 1, 0.0, -0.02, 0, NULL, NULL),
  (10, 18, 1.20, 1.90, '1.2 + 0.015/SW', '1.9 + 0.025/SW', '1.2 + 0.015/L', '1.9 + 0.025/L',
   '[{"x":-0.5,"y":-0.625},{"x":0.5,"y":-0.625},{"x":0.65,"y":-0.3125},{"x":0.65,"y":0.3125},{"x":0.5,"y":0.625},{"x":-0.5,"y":0.625},{"x":-0.65,"y":0.3125},{"x":-0.65,"y":-0.3125}]', 1, 0.0, 0.0, 1, 0, 4),
  (10, 21, 0.80, 1.00, '0.8 + 0.01/SW', '1 + 0.012/SW', '0.8 + 0.01/L', '1 + 0.012/L',
   '[{"x":-0.5,"y":-0.5},{"x":0.5,"y":-0.5},{"x":0.6,"y":-0.3125},{"x":0.6,"y":0.3125},{"x":0.5,"y":0.5},{"x":-0.5,"y":0.5},{"x":-0.6,"y":0.3125},{"x":-0.6,"y":-0.3125}]', 0, 0.0, 0.0, 2, 2, 2),
  (11, 18, 1.20, 1.90, '1.2 + 0.015/SW', '1.9 + 0.025/SW', '1.2 + 0.015/L', '1.9 + 0.025/L',
   '[{"x":-0.5,"y":-0.5625},{"x":0.5,"y":-0.5625},{"x":0.65,"y":-0.28125},{"x":0.65,"y":0.28125},{"x":0.5,"y":0.5625},{"x":-0.5,"y":0.5625},{"x":-0.65,"y":0.28125},{"x":-0.65,"y":-0.28125}]', 0, 0.0, 0.0, 1, 0, 4),
  (11, 19, 1.90, 3.60, '1.9 + 0.025/SW', '3.6 + 0.05/SW', '1.9 + 0.025/L', '3.6 + 0.05/L',
   '[{"x":-0.5,"y":-0.61875},{"x":0.5,"y":-0.61875},{"x":0.75,"y":-0.28125},{"x":0.75,"y":0.28125},{"x":0.5,"y":0.61875},{"x":-0.5,"y":0.61875},{"x":-0.75,"y":0.28125},{"x":-0.75,"y":-0.28125}]', 1, 0.0, 0.0, 1, 3, 11),
  (11, 21, 0.80, 1.00, '0.8 + 0.01/SW', '1 + 0.012/SW', '0.8 + 0.01/L', '1 + 0.012/L',
   '[{"x":-0.5,"y":-0.45},{"x":0.5,"y":-0.45},{"x":0.6,"y":-0.28125},{"x":0.6,"y":0.28125},{"x":0.5,"y":0.45},{"x":-0.5,"y":0.45},{"x":-0.6,"y":0.28125},{"x":-0.6,"y":-0.28125}]', 0, 0.0, 0.0, 1, 2, 2),
  (11, 23, 0.25, 0.25, '0.25', '0.25', '0.25', '0.25', '[{"x":-0.500001,"y":-0.281251},{"x":0.500001,"y":-0.281251},{"x":0.500001,"y":0.281251},{"x":-0.500001,"y":0.281251}]',
   0, 0.0, 0.2, 2, 12, 12),
  (12, 18, 1.20, 1.90, '1.2 + 0.015/SW', '1.9 + 0.025/SW', '1.2 + 0.015/L', '1.9 + 0.025/L',
   '[{"x":-0.5,"y":-0.5273438},{"x":0.5,"y":-0.5273438},{"x":0.65,"y":-0.2636719},{"x":0.65,"y":0.2636719},{"x":0.5,"y":0.5273438},{"x":-0.5,"y":0.5273438},{"x":-0.65,"y":0.2636719},{"x":-0.65,"y":-0.2636719}]', 1, 0.0, 0.0, 1, 0, 4),
  (12, 19, 1.90, 3.60, '1.9 + 0.025/SW', '3.6 + 0.05/SW', '1.9 + 0.025/L', '3.6 + 0.05/L',
   '[{"x":-0.75,"y":-0.58},{"x":0.75,"y":-0.58},{"x":0.75,"y":0.30},{"x":0.60,"y":0.30},{"x":0.60,"y":0.58},{"x":-0.75,"y":0.58}]',
   0, 0.0, 0.0, 2, 3, 11),
  (12, 23, 0.25, 0.25, '0.25', '0.25', '0.25', '0.25', '[{"x":-0.500001,"y":-0.2636729},{"x":0.500001,"y":-0.2636729},{"x":0.500001,"y":0.2636729},{"x":-0.500001,"y":0.2636729}]',
   0, 0.0, 0.2, 3, 12, 12),
  (13, 27, 0.50, 0.50, '0.5', '0.5', '0.5', '0.5', '[{"x":0.0,"y":0.0}]', 1, 0.0, 0.0, 0, NULL, NULL),
  (14, 24, 1.40, 2.24, '1.4 + 0.02/SW', '2.24 + 0.03/SW', '1.4 + 0.02/L', '2.24 + 0.03/L',
   '[{"x":-0.5,"y":-0.625},{"x":0.5,"y":-0.625},{"x":0.65,"y":-0.3125},{"x":0.65,"y":0.3125},{"x":0.5,"y":0.625},{"x":-0.5,"y":0.625},{"x":-0.65,"y":0.3125},{"x":-0.65,"y":-0.3125}]', 0, 0.0, 0.0, 1, 0, 5),
  (14, 25, 2.24, 4.50, '2.24 + 0.03/SW', '4.5 + 0.05/SW', '2.24 + 0.03/L', '4.5 + 0.05/L',
   '[{"x":-0.5,"y":-0.6875},{"x":0.5,"y":-0.6875},{"x":0.75,"y":-0.3125},{"x":0.75,"y":0.3125},{"x":0.5,"y":0.6875},{"x":-0.5,"y":0.6875},{"x":-0.75,"y":0.3125},{"x":-0.75,"y":-0.3125}]', 0, 0.0, 0.0, 2, 4, 13),
  (14, 26, 0.90, 1.10, '0.9 + 0.01/SW', '1.1 + 0.012/SW', '0.9 + 0.01/L', '1.1 + 0.012/L',
   '[{"x":0.1,"y":0.2},{"x":', 0, 0.0, 0.0, 3, NULL, 1),
  (15, 24, 1.40, 2.24, '1.4 + 0.02/SW', '2.24 + 0.03/SW', '1.4 + 0.02/L', '2.24 + 0.03/L',
   '[{"x":-0.5,"y":-0.5273438},{"x":0.5,"y":-0.5273438},{"x":0.65,"y":-0.2636719},{"x":0.65,"y":0.2636719},{"x":0.5,"y":0.5273438},{"x":-0.5,"y":0.5273438},{"x":-0.65,"y":0.2636719},{"x":-0.65,"y":-0.2636719}]', 1, 0.0, 0.0, 1, 0, 5),
  (15, 25, 2.24, 4.50, '2.24 + 0.03/SW', '4.5 + 0.05/SW', '2.24 + 0.03/L', '4.5 + 0.05/L',
   '[{"x":-0.5,"y":-0.5800781},{"x":0.5,"y":-0.5800781},{"x":0.75,"y":-0.2636719},{"x":0.75,"y":0.2636719},{"x":0.5,"y":0.5800781},{"x":-0.5,"y":0.5800781},{"x":-0.75,"y":0.2636719},{"x":-0.75,"y":-0.2636719}]', 0, 0.0, 0.0, 2, 4, 13),
  (15, 28, 1.00, 1.30, '1 + 0.012/SW', '1.3 + 0.015/SW', '1 + 0.012/L', '1.3 + 0.015/L',
   '[{"x":-0.5,"y":-0.4746094},{"x":0.5,"y":-0.4746094},{"x":0.6,"y":-0.2636719},{"x":0.6,"y":0.2636719},{"x":0.5,"y":0.4746094},{"x":-0.5,"y":0.4746094},{"x":-0.6,"y":0.2636719},{"x":-0.6,"y":-0.2636719}]', 0, 0.0, 0.0, -3, 1, 2),
  (15, 29, 1.60, 2.40, '1.6 + 0.02/SW', '2.4 + 0.03/SW', '1.6 + 0.02/L', '2.4 + 0.03/L',
   '[{"x":-0.5,"y":-0.5273438},{"x":0.5,"y":-0.5273438},{"x":0.65,"y":-0.2636719},{"x":0.65,"y":0.2636719},{"x":0.5,"y":0.5273438},{"x":-0.5,"y":0.5273438},{"x":-0.65,"y":0.2636719},{"x":-0.65,"y":-0.2636719}]', 0, 0.0, 0.0, 2, 0, 6),
  (16, 28, 1.00, 1.30, '1 + 0.012/SW', '1.3 + 0.015/SW', '1 + 0.012/L', '1.3 + 0.015/L',
   '[{"x":1,"y":2},{"x":3}]', 1, 0.0, 0.0, 0, NULL, NULL);

INSERT INTO Accessories (IdAccessory, Label, Ref, IdAccessoryType, IdBrand, Model3DName, IdPbrMaterial, Weight) VALUES
  (1, 'Lumora stacking frame', 'AUR-SF-L', 1, 1, 'frame_aur_l', 7, 18.5),
  (2, 'Lumora half frame', 'AUR-HF', 1, 1, 'frame_aur_l', 6, 9.0),
  (3, 'VX rigging frame', 'VLX-RF', 1, 2, NULL, 7, 21.0),
  (4, 'Beacon ceiling mount', 'NRH-CM', 2, 3, NULL, 99, 4.2),
  (5, 'KX neutral density filter', 'KSP-ND', 3, 4, NULL, 0, NULL),
  (6, 'VX lens support', 'VLX-LS', 2, 2, NULL, NULL, 1.3),
  (7, 'Meridian stacking frame', 'NRH-SF', 1, 3, NULL, 7, 24.0);

INSERT INTO AccessoryFrame (IdAccessory, IdFrameType, StackMaxTableMount, StackMaxCeilingMount, StackHeight) VALUES
  (1, 1, 2, 2, 0.262),
  (2, 2, 3, NULL, NULL),
  (3, 1, 3, 2, 0.305),
  (7, 1, NULL, NULL, 0.400);

INSERT INTO ProjectorAccessories (IdProjector, IdAccessory) VALUES
  (1, 1), (1, 2), (2, 1), (2, 2), (4, 1), (6, 3), (7, 3), (7, 6), (8, 3), (10, 4), (11, 4), (11, 7),
  (12, 7), (15, 5);

INSERT INTO RelationAccessories (IdProjector, IdLens, IdAccessory) VALUES
  (2, 4, 6), (6, 15, 6), (7, 10, 6), (7, 30, 6), (7, 30, 3), (15, 25, 5);

INSERT INTO RelationAccessoryConflict (IdProjector, IdLens, IdAccessory, ConflictType) VALUES
  (2, 6, 1, 2), (7, 10, 3, 1), (7, 30, 3, 2), (11, 23, 7, 1);

-- Column descriptions: the notable ones by hand, every other column named.
INSERT INTO SchemaMetadata (TableName, ColumnName, Description) VALUES
  ('Projectors', 'Width', 'Body width in metres'),
  ('Projectors', 'Height', 'Body height in metres'),
  ('Projectors', 'Depth', 'Body depth in metres'),
  ('Projectors', 'StackMaxWNF', 'Most machines stacked without a frame'),
  ('Projectors', 'StackHeightWNF', 'Stacking height without a frame, metres'),
  ('Projectors', 'LumensNormalISO', 'Brightness in normal mode, ISO lumens'),
  ('Relations', 'ImageCirclePolygon', 'Lens-shift reach as a JSON array of {x, y} in picture widths'),
  ('Relations', 'FormulaRatioLWSW', 'Throw ratio at the wide end as a function of screen width SW'),
  ('Relations', 'FormulaRatioLTSW', 'Throw ratio at the tele end as a function of screen width SW'),
  ('Relations', 'FormulaRatioLWL', 'Throw ratio at the wide end as a function of throw distance L'),
  ('Relations', 'FormulaRatioLTL', 'Throw ratio at the tele end as a function of throw distance L'),
  ('Relations', 'PriorityLensesRange', 'Place in the projector''s lens list, smallest first; 0 for none'),
  ('Relations', 'LuminosityLossW', 'Light loss at the wide end, percent'),
  ('Relations', 'LuminosityLossT', 'Light loss at the tele end, percent');
INSERT OR IGNORE INTO SchemaMetadata (TableName, ColumnName, Description)
  SELECT m.name, c.name, m.name || '.' || c.name
  FROM sqlite_master AS m, pragma_table_info(m.name) AS c
  WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%';

COMMIT;
