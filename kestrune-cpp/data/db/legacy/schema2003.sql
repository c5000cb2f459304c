-- A catalogue of a later major version: refused by this reader.
CREATE TABLE Brands (IdBrand INTEGER PRIMARY KEY, Label TEXT);
INSERT INTO Brands VALUES (1, 'Aurelon');
PRAGMA user_version = 2003;
