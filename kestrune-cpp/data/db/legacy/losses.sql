-- Per-lens losses in all three columns, projectors with colour and mounting
-- but no series. Schema 1.9.
CREATE TABLE Projectors (IdProjector INTEGER PRIMARY KEY, IdBrand INTEGER, Label TEXT, Ref TEXT,
  MatrixH INTEGER, MatrixV INTEGER, Width REAL, Height REAL, Depth REAL, Model3DName TEXT,
  StackMaxWNF INTEGER, IdChipTechnology INTEGER, ChipSizeD REAL, IdLampType INTEGER,
  LumensNormalISO REAL, LumensNormalANSI REAL, LumensEcoISO REAL, LumensEcoANSI REAL,
  ImageRatioH REAL, ImageRatioV REAL, Weight REAL, PowerNormal220 REAL, PowerEco220 REAL,
  HasQuadPixelDrive INTEGER, IdPbrMaterial INTEGER, RefreshRate REAL, ContrastRatio INTEGER,
  VInclination REAL, HInclination REAL, PowerStrike220 REAL, ChipSizeL REAL, StackHeightWNF REAL,
  IdChassisColor INTEGER, IdLensMounting INTEGER);
CREATE TABLE Lenses (IdLens INTEGER PRIMARY KEY, Ref TEXT, Label TEXT, Model3DName TEXT,
  IdBrand INTEGER, Weight REAL, IdPbrMaterial INTEGER, IdLensType INTEGER, MinFValue REAL,
  MaxFValue REAL, LuminosityLossW REAL, LuminosityLossT REAL, LuminosityLoss REAL);
CREATE TABLE Relations (IdProjector INTEGER, IdLens INTEGER, CommercialRatioMin REAL,
  CommercialRatioMax REAL, FormulaRatioLWSW TEXT, FormulaRatioLTSW TEXT, FormulaRatioLWL TEXT,
  FormulaRatioLTL TEXT, ImageCirclePolygon TEXT, IsDefault INTEGER, CenterLensX REAL, CenterLensY REAL,
  PriorityLensesRange INTEGER, PRIMARY KEY (IdProjector, IdLens));

INSERT INTO Projectors VALUES
  (1, 1, 'KX-600', 'KSP-600', 1920, 1080, 0.4, 0.15, 0.4, NULL, 0, 3, 0.61, 1,
   6000, 6000, 4200, 4200, 16, 9, 12.0, 500, 350, 0, NULL, 60, 50000, 30, 15, NULL, 0.61, NULL, 2, 1);
INSERT INTO Lenses VALUES
  (1, 'KSP-A', 'KX zoom A', NULL, 1, 3.0, NULL, 1, 1.8, 2.2, NULL, NULL, 7),
  (2, 'KSP-B', 'KX zoom B', NULL, 1, 3.0, NULL, 1, 1.8, 2.2, 3, 6, 9);
INSERT INTO Relations VALUES
  (1, 1, 1.4, 2.2, '1.4', '2.2', '1.4', '2.2', NULL, 1, 0, 0, 1),
  (1, 2, 2.2, 4.4, '2.2', '4.4', '2.2', '4.4', NULL, 0, 0, 0, 1);
PRAGMA user_version = 1009;
