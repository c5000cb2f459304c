-- An intermediate shape: projectors with a lens mounting but no chassis colour
-- or series, per-lens wide and tele losses, relations with a priority but no
-- losses, frames with a single stack maximum. Schema 1.5.
CREATE TABLE Brands (IdBrand INTEGER PRIMARY KEY, Label TEXT);
CREATE TABLE LensMounting (IdLensMounting INTEGER PRIMARY KEY, Label TEXT);
CREATE TABLE Projectors (IdProjector INTEGER PRIMARY KEY, IdBrand INTEGER, Label TEXT, Ref TEXT,
  MatrixH INTEGER, MatrixV INTEGER, Width REAL, Height REAL, Depth REAL, Model3DName TEXT,
  StackMaxWNF INTEGER, IdChipTechnology INTEGER, ChipSizeD REAL, IdLampType INTEGER,
  LumensNormalISO REAL, LumensNormalANSI REAL, LumensEcoISO REAL, LumensEcoANSI REAL,
  ImageRatioH REAL, ImageRatioV REAL, Weight REAL, PowerNormal220 REAL, PowerEco220 REAL,
  HasQuadPixelDrive INTEGER, IdPbrMaterial INTEGER, RefreshRate REAL, ContrastRatio INTEGER,
  VInclination REAL, HInclination REAL, PowerStrike220 REAL, ChipSizeL REAL, StackHeightWNF REAL,
  IdLensMounting INTEGER);
CREATE TABLE Lenses (IdLens INTEGER PRIMARY KEY, Ref TEXT, Label TEXT, Model3DName TEXT,
  IdBrand INTEGER, Weight REAL, IdPbrMaterial INTEGER, IdLensType INTEGER, MinFValue REAL,
  MaxFValue REAL, LuminosityLossW REAL, LuminosityLossT REAL);
CREATE TABLE Relations (IdProjector INTEGER, IdLens INTEGER, CommercialRatioMin REAL,
  CommercialRatioMax REAL, FormulaRatioLWSW TEXT, FormulaRatioLTSW TEXT, FormulaRatioLWL TEXT,
  FormulaRatioLTL TEXT, ImageCirclePolygon TEXT, IsDefault INTEGER, CenterLensX REAL, CenterLensY REAL,
  PriorityLensesRange INTEGER, PRIMARY KEY (IdProjector, IdLens));
CREATE TABLE AccessoryFrame (IdAccessory INTEGER PRIMARY KEY, IdFrameType INTEGER, StackMax INTEGER,
  StackHeight REAL);

INSERT INTO Brands VALUES (1, 'Norhaven');
INSERT INTO LensMounting VALUES (1, 'Interchangeable'), (2, 'Built-In');
INSERT INTO Projectors VALUES
  (1, 1, 'Meridian M12', 'NRH-M12', 1920, 1200, 0.52, 0.2, 0.56, NULL, 2, 1, 0.67, 2,
   12000, 12200, 8400, 8500, 16, 10, 30.0, 1000, 700, 0, NULL, 60, 10000, 360, 360, NULL, 0.67, 0.205, 1);
INSERT INTO Lenses VALUES
  (1, 'NRH-A', 'Meridian zoom A', NULL, 1, 3.0, NULL, 1, 1.8, 2.2, 12, NULL),
  (2, 'NRH-B', 'Meridian zoom B', NULL, 1, 3.0, NULL, 1, 1.8, 2.2, NULL, NULL),
  (3, 'NRH-C', 'Meridian zoom C', NULL, 1, 3.0, NULL, 1, 1.8, 2.2, 4, 9);
INSERT INTO Relations VALUES
  (1, 1, 1.2, 1.9, '1.2', '1.9', '1.2', '1.9', '[]', 1, 0, 0, NULL),
  (1, 2, 1.9, 3.6, '1.9', '3.6', '1.9', '3.6', NULL, 0, 0, 0, -3),
  (1, 3, 0.8, 1.0, '0.8', '1.0', '0.8', '1.0', NULL, 0, 0, 0, 2);
INSERT INTO AccessoryFrame VALUES (1, 2, 4, 0.3), (2, NULL, NULL, NULL);
PRAGMA user_version = 1005;
