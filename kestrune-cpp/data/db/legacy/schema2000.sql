-- Schema 2.0: refused.
CREATE TABLE Brands (IdBrand INTEGER PRIMARY KEY, Label TEXT);
INSERT INTO Brands VALUES (1, 'Aurelon');
PRAGMA user_version = 2000;
