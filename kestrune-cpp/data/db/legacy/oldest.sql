-- The oldest catalogue shape: StackMax/HauteurStackSF on projectors, no colour,
-- mounting or series, one light-loss figure per lens, relations without
-- priority or losses, frames numbered by the old FrameType coding, no Series
-- table, user_version never set.
CREATE TABLE Brands (IdBrand INTEGER, Label TEXT);
CREATE TABLE Projectors (IdProjector INTEGER PRIMARY KEY, IdBrand INTEGER, Label TEXT, Ref TEXT,
  MatrixH INTEGER, MatrixV INTEGER, Width REAL, Height REAL, Depth REAL, Model3DName TEXT,
  StackMax INTEGER, IdChipTechnology INTEGER, ChipSizeD REAL, IdLampType INTEGER,
  LumensNormalISO REAL, LumensNormalANSI REAL, LumensEcoISO REAL, LumensEcoANSI REAL,
  ImageRatioH REAL, ImageRatioV REAL, Weight REAL, PowerNormal220 REAL, PowerEco220 REAL,
  HasQuadPixelDrive INTEGER, IdPbrMaterial INTEGER, RefreshRate REAL, ContrastRatio INTEGER,
  VInclination REAL, HInclination REAL, PowerStrike220 REAL, ChipSizeL REAL, HauteurStackSF REAL);
CREATE TABLE Lenses (IdLens INTEGER PRIMARY KEY, Ref TEXT, Label TEXT, Model3DName TEXT,
  IdBrand INTEGER, Weight REAL, IdPbrMaterial INTEGER, IdLensType INTEGER, MinFValue REAL,
  MaxFValue REAL, LuminosityLoss REAL);
CREATE TABLE Relations (IdProjector INTEGER, IdLens INTEGER, CommercialRatioMin REAL,
  CommercialRatioMax REAL, FormulaRatioLWSW TEXT, FormulaRatioLTSW TEXT, FormulaRatioLWL TEXT,
  FormulaRatioLTL TEXT, ImageCirclePolygon TEXT, IsDefault INTEGER, CenterLensX REAL, CenterLensY REAL,
  PRIMARY KEY (IdProjector, IdLens));
CREATE TABLE Accessories (IdAccessory INTEGER PRIMARY KEY, Label TEXT, Ref TEXT,
  IdAccessoryType INTEGER, IdBrand INTEGER, Model3DName TEXT, IdPbrMaterial INTEGER, Weight REAL,
  Width REAL, Height REAL, Depth REAL);
CREATE TABLE AccessoryFrame (IdAccessory INTEGER PRIMARY KEY, FrameType INTEGER, StackMax INTEGER,
  StackHeight REAL);

-- Two rows share an id: the later one in label order is the one found by id.
INSERT INTO Brands VALUES (1, 'Aurelon'), (1, 'Zephyr Optics'), (2, 'Veltrix');
INSERT INTO Projectors VALUES
  (1, 1, 'Lumora L8', 'AUR-L8', 1920, 1080, 0.50, 0.19, 0.52, NULL, 2, 1, 0.65, 1,
   8000, 8200, 5600, 5700, 16, 9, 24.0, 800, 560, 0, NULL, 60, 10000, 360, 360, NULL, NULL, 0.195),
  (2, 2, 'VX-5000', 'VLX-5000', 1920, 1200, 0.45, 0.15, 0.40, NULL, 0, 2, 0.76, 1,
   5000, 5000, 4000, 4000, 16, 10, 11.0, 420, 330, 0, NULL, 60, 2000, 360, 360, NULL, NULL, NULL);
INSERT INTO Lenses VALUES
  (1, 'AUR-OL-1', 'AL zoom 1.4-2.0:1', NULL, 1, 3.0, NULL, 1, 1.8, 2.2, 8),
  (2, 'AUR-OL-2', 'AL fixed 0.8:1', NULL, 1, 2.0, NULL, 2, 2.0, 2.0, 0),
  (3, NULL, 'AL long zoom 2.0-4.0:1', NULL, 1, 3.5, NULL, NULL, NULL, NULL, NULL);
INSERT INTO Relations VALUES
  (1, 1, 1.4, 2.0, '1.4', '2.0', '1.4', '2.0', '[{"x":-0.1,"y":-0.3},{"x":0.1,"y":-0.3},{"x":0.1,"y":0.3},{"x":-0.1,"y":0.3}]', 1, 0, 0),
  (1, 2, 0.8, 0.8, '0.8', '0.8', '0.8', '0.8', NULL, 0, 0, 0),
  (2, 3, 2.0, 4.0, '2.0', '4.0', '2.0', '4.0', NULL, 5, 0, 0);
INSERT INTO Accessories VALUES
  (1, 'Old full frame', 'AUR-OF', 1, 1, NULL, NULL, 20.0, 0.6, 0.25, 0.7),
  (2, 'Old half frame', 'AUR-OH', 1, 1, NULL, NULL, 10.0, 0.6, 0.12, 0.7),
  (3, 'Old unknown frame', 'AUR-OX', 1, 1, NULL, NULL, 10.0, NULL, NULL, NULL);
INSERT INTO AccessoryFrame VALUES (1, 2, 3, 0.25), (2, 1, NULL, NULL), (3, NULL, 2, 0.3);
