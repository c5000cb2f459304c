-- Development catalogue: the current schema (1.10), base and added tables.
-- Loaded by tools/devdb into a fresh file; data.sql fills it.

PRAGMA foreign_keys = ON;

CREATE TABLE Brands (
  IdBrand INTEGER PRIMARY KEY,
  Label   TEXT
);

CREATE TABLE ChipTechnology (
  IdChipTechnology INTEGER PRIMARY KEY,
  Label            TEXT UNIQUE
);

CREATE TABLE LampType (
  IdLampType INTEGER PRIMARY KEY,
  Label      TEXT UNIQUE
);

CREATE TABLE LensType (
  IdLensType INTEGER PRIMARY KEY,
  Label      TEXT UNIQUE
);

CREATE TABLE AccessoryType (
  IdAccessoryType INTEGER PRIMARY KEY,
  Label           TEXT UNIQUE
);

-- Added tables, in the shape the catalogue writer creates them.
CREATE TABLE ChassisColor ( IdChassisColor INTEGER PRIMARY KEY AUTOINCREMENT, Label           TEXT    NOT NULL UNIQUE);
CREATE TABLE LensMounting ( IdLensMounting INTEGER PRIMARY KEY AUTOINCREMENT, Label          TEXT    NOT NULL UNIQUE);
CREATE TABLE Series ( IdSerie INTEGER PRIMARY KEY AUTOINCREMENT, IdBrand INTEGER NOT NULL REFERENCES Brands(IdBrand), Label   TEXT    NOT NULL, UNIQUE(IdBrand, Label));
CREATE TABLE FrameType ( IdFrameType INTEGER PRIMARY KEY AUTOINCREMENT, Label       TEXT    NOT NULL UNIQUE);

CREATE TABLE Projectors (
  IdProjector       INTEGER PRIMARY KEY,
  IdBrand           INTEGER REFERENCES Brands(IdBrand),
  Label             TEXT,
  Ref               TEXT,
  MatrixH           INTEGER,
  MatrixV           INTEGER,
  Width             REAL,
  Height            REAL,
  Depth             REAL,
  Model3DName       TEXT,
  StackMaxWNF       INTEGER,
  IdChipTechnology  INTEGER,
  ChipSizeD         REAL,
  IdLampType        INTEGER,
  LumensNormalISO   REAL,
  LumensNormalANSI  REAL,
  LumensEcoISO      REAL,
  LumensEcoANSI     REAL,
  ImageRatioH       REAL,
  ImageRatioV       REAL,
  Weight            REAL,
  PowerNormal220    REAL,
  PowerEco220       REAL,
  HasQuadPixelDrive INTEGER,
  IdPbrMaterial     INTEGER,
  RefreshRate       REAL,
  ContrastRatio     INTEGER,
  VInclination      REAL,
  HInclination      REAL,
  PowerStrike220    REAL,
  ChipSizeL         REAL,
  StackHeightWNF    REAL,
  IdChassisColor    INTEGER REFERENCES ChassisColor(IdChassisColor),
  IdLensMounting    INTEGER REFERENCES LensMounting(IdLensMounting),
  IdSerie           INTEGER REFERENCES Series(IdSerie)
);

CREATE TABLE Lenses (
  IdLens        INTEGER PRIMARY KEY,
  Ref           TEXT,
  Label         TEXT,
  Model3DName   TEXT,
  IdBrand       INTEGER REFERENCES Brands(IdBrand),
  Weight        REAL,
  IdPbrMaterial INTEGER,
  IdLensType    INTEGER REFERENCES LensType(IdLensType),
  MinFValue     REAL,
  MaxFValue     REAL
);

CREATE TABLE Relations (
  IdProjector         INTEGER NOT NULL REFERENCES Projectors(IdProjector),
  IdLens              INTEGER NOT NULL,
  CommercialRatioMin  REAL,
  CommercialRatioMax  REAL,
  FormulaRatioLWSW    TEXT,
  FormulaRatioLTSW    TEXT,
  FormulaRatioLWL     TEXT,
  FormulaRatioLTL     TEXT,
  ImageCirclePolygon  TEXT,
  IsDefault           INTEGER,
  CenterLensX         REAL,
  CenterLensY         REAL,
  PriorityLensesRange INTEGER NOT NULL DEFAULT 0,
  LuminosityLossW     REAL,
  LuminosityLossT     REAL,
  PRIMARY KEY (IdProjector, IdLens)
);

CREATE TABLE Accessories (
  IdAccessory     INTEGER PRIMARY KEY,
  Label           TEXT,
  Ref             TEXT,
  IdAccessoryType INTEGER REFERENCES AccessoryType(IdAccessoryType),
  IdBrand         INTEGER REFERENCES Brands(IdBrand),
  Model3DName     TEXT,
  IdPbrMaterial   INTEGER,
  Weight          REAL
);

CREATE TABLE RelationAccessories (
  IdProjector INTEGER NOT NULL,
  IdLens      INTEGER NOT NULL,
  IdAccessory INTEGER NOT NULL REFERENCES Accessories(IdAccessory),
  UNIQUE (IdProjector, IdLens, IdAccessory)
);

CREATE TABLE ProjectorAccessories (
  IdProjector INTEGER NOT NULL REFERENCES Projectors(IdProjector),
  IdAccessory INTEGER NOT NULL REFERENCES Accessories(IdAccessory),
  UNIQUE (IdProjector, IdAccessory)
);

CREATE TABLE PbrMaterial (
  IdPbrMaterial      INTEGER PRIMARY KEY,
  Label              TEXT,
  AlbedoTextureId    INTEGER,
  AlbedoColor        TEXT,
  NormalTextureId    INTEGER,
  RoughnessTextureId INTEGER,
  RoughnessValue     REAL,
  MetalnessTextureId INTEGER,
  MetalnessValue     REAL,
  OcclusionTextureId INTEGER,
  EmissiveTextureId  INTEGER,
  EmissiveColor      TEXT,
  EmissiveIntensity  REAL
);

CREATE TABLE Texture (
  IdTexture INTEGER PRIMARY KEY,
  Label     TEXT,
  FileName  TEXT,
  FileData  BLOB,
  MimeType  TEXT
);

CREATE TABLE Model3D (
  Model3DName TEXT NOT NULL UNIQUE,
  ModelFile   TEXT,
  FileFormat  TEXT,
  CreatedAt   TEXT
);

CREATE TABLE Model3DMaterial ( Model3DName     TEXT    NOT NULL, SlotIndex       INTEGER NOT NULL, SlotName        TEXT, IdPbrMaterial   INTEGER, IdPbrMaterialOn INTEGER, PRIMARY KEY (Model3DName, SlotIndex));
CREATE INDEX idx_Model3DMaterial_IdPbrMaterial ON Model3DMaterial(IdPbrMaterial);

CREATE TABLE AccessoryFrame ( IdAccessory          INTEGER PRIMARY KEY   REFERENCES Accessories(IdAccessory) ON DELETE CASCADE, IdFrameType          INTEGER NOT NULL DEFAULT 1   REFERENCES FrameType(IdFrameType), StackMaxTableMount   INTEGER, StackMaxCeilingMount INTEGER, StackHeight          REAL);

CREATE TABLE RelationAccessoryConflict ( IdProjector  INTEGER NOT NULL, IdLens       INTEGER NOT NULL, IdAccessory  INTEGER NOT NULL   REFERENCES Accessories(IdAccessory) ON DELETE CASCADE, ConflictType INTEGER NOT NULL, PRIMARY KEY (IdProjector, IdLens, IdAccessory), FOREIGN KEY (IdProjector, IdLens)   REFERENCES Relations(IdProjector, IdLens) ON DELETE CASCADE);
CREATE INDEX idx_RelationAccessoryConflict_IdAccessory ON RelationAccessoryConflict(IdAccessory);

CREATE TABLE SchemaMetadata ( TableName   TEXT NOT NULL, ColumnName  TEXT NOT NULL, Description TEXT, PRIMARY KEY (TableName, ColumnName));

PRAGMA user_version = 1010;
