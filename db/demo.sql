-- Demo master data of the fictional town of Brunnwalde (districts Altstadt, Nordheide and
-- Mühlbach, an industrial estate "Am Kalkwerk"), for the demo and the end-to-end tests. Load it
-- after db/schema.sql into the same database. Coordinates are WGS 84 degrees (KOORDX = longitude,
-- KOORDY = latitude) in an invented spot; every name is made up.

SET NAMES utf8mb4;

-- Settings of the dispatch system ---------------------------------------------------------------

INSERT INTO OPTIONEN (NAME, WERT, VISIBLE) VALUES
  ('UNWETTERMODUS', '0', 1),
  ('AAOTIME', 'Normal', 1),
  ('BEGINN_UNTERBESETZT', '07:00', 1),
  ('ENDE_UNTERBESETZT', '17:00', 1),
  ('PROXY_SERVER', '', 1),
  ('PROXY_PORT', '', 1),
  ('PROXY_USERNAME', '', 1),
  ('PROXY_PASSWORD', '', 1),
  ('STATUSREIHENFOLGE', '347812', 1),
  ('UNTERDRSTATUS', '', 1),
  ('DARGESTELLTERSTATUS', '1234678', 1),
  ('SPRECHWUNSCH', '5', 1),
  ('NICHTEINSATZKLAR', '6', 1),
  ('DISPALLSTAT', '0', 1),
  ('STATUS0KLARTEXT', 'Notruf', 1),
  ('STATUS1KLARTEXT', 'Einsatzbereit auf Funk', 1),
  ('STATUS2KLARTEXT', 'Einsatzbereit auf Wache', 1),
  ('STATUS3KLARTEXT', 'Auftrag übernommen', 1),
  ('STATUS4KLARTEXT', 'An der Einsatzstelle', 1),
  ('STATUS5KLARTEXT', 'Sprechwunsch', 1),
  ('STATUS6KLARTEXT', 'Nicht einsatzbereit', 1),
  ('STATUS7KLARTEXT', 'Richtung Transportziel', 1),
  ('STATUS8KLARTEXT', 'Am Transportziel', 1),
  ('STATUS9KLARTEXT', 'Handquittung', 1),
  ('STATUS0FARBE', '8388863', 1),
  ('STATUS1FARBE', '4259584', 1),
  ('STATUS2FARBE', '5681492', 1),
  ('STATUS3FARBE', '1441791', 1),
  ('STATUS4FARBE', '8421631', 1),
  ('STATUS5FARBE', '16711808', 1),
  ('STATUS6FARBE', '16777215', 1),
  ('STATUS7FARBE', '16777088', 1),
  ('STATUS8FARBE', '12615680', 1),
  ('STATUS9FARBE', '16744703', 1),
  ('EINSATZKLARCOLOR', '12710086', 1),
  ('DISPONIERTCOLOR', '10223615', 1),
  ('UNDISPONIERTCOLOR', '11786207', 1),
  ('AUSSERDIENSTCOLOR', '16777215', 1),
  ('VORDISPOC', '16777215', 1);

-- Keywords ---------------------------------------------------------------------------------------

INSERT INTO stichworte (stichwort, einsatzart, stichwort_klartext, prioritaet, nounwetter) VALUES
  ('B 1', 'B', 'Kleinbrand', 3, '0'),
  ('B 2', 'B', 'Mittelbrand', 2, '1'),
  ('B 3', 'B', 'Großbrand', 1, '1'),
  ('B BMA', 'B', 'Brandmeldeanlage ausgelöst', 2, '1'),
  ('TH 1', 'TH', 'Technische Hilfe klein', 3, '0'),
  ('TH VU', 'TH', 'Verkehrsunfall mit eingeklemmter Person', 1, '1'),
  ('TH Baum', 'TH', 'Baum auf Straße', 4, '0'),
  ('RD 1', 'RD', 'Notfall ohne Notarzt', 2, '1'),
  ('RD 2', 'RD', 'Notfall mit Notarzt', 1, '1');

-- Streets, house numbers, objects ---------------------------------------------------------------

INSERT INTO STRASSEN (ORT, ORTSTEIL, STRASSE, PLZ, KOORDX, KOORDY, aao_gebiet, hausnummer_min, hausnummer_max) VALUES
  ('Brunnwalde', 'Altstadt', 'Marktplatz', '37999', 10.10210, 51.30120, 'Altstadt', NULL, NULL),
  ('Brunnwalde', 'Altstadt', 'Kirchgasse', '37999', 10.10340, 51.30210, 'Altstadt', NULL, NULL),
  ('Brunnwalde', 'Altstadt', 'Lindenallee', '37999', 10.09880, 51.29950, 'Altstadt', NULL, NULL),
  -- one street across two areas, split by house number
  ('Brunnwalde', 'Altstadt', 'Hauptstraße', '37999', 10.10050, 51.30350, 'Altstadt', 1, 48),
  ('Brunnwalde', 'Altstadt', 'Hauptstraße', '37999', 10.10110, 51.30900, 'Nordheide', 49, 200),
  ('Brunnwalde', 'Nordheide', 'Heideweg', '37999', 10.10420, 51.31380, 'Nordheide', NULL, NULL),
  ('Brunnwalde', 'Nordheide', 'Am Sportplatz', '37999', 10.09710, 51.31520, 'Nordheide', NULL, NULL),
  ('Brunnwalde', 'Mühlbach', 'Mühlenweg', '37998', 10.12530, 51.29200, 'Mühlbach', NULL, NULL),
  ('Brunnwalde', 'Mühlbach', 'Bachstraße', '37998', 10.12710, 51.29050, 'Mühlbach', NULL, NULL),
  ('Brunnwalde', 'Am Kalkwerk', 'Kalkwerkstraße', '37999', 10.11600, 51.31900, 'Kalkwerk', NULL, NULL),
  ('Brunnwalde', '', 'Kreisstraße 12', '37999', 10.11000, 51.29700, NULL, NULL, NULL);

INSERT INTO HAUSNUMMERN (ORT, STRASSE, HAUSNUMMER, KOORDX, KOORDY) VALUES
  ('Brunnwalde', 'Marktplatz', '1', 10.10198, 51.30115),
  ('Brunnwalde', 'Marktplatz', '5', 10.10232, 51.30128),
  ('Brunnwalde', 'Hauptstraße', '12', 10.10041, 51.30302),
  ('Brunnwalde', 'Hauptstraße', '12a', 10.10044, 51.30309),
  ('Brunnwalde', 'Hauptstraße', '87', 10.10120, 51.30980),
  ('Brunnwalde', 'Lindenallee', '12', 10.09861, 51.29942),
  ('Brunnwalde', 'Heideweg', '3', 10.10401, 51.31372),
  ('Brunnwalde', 'Mühlenweg', '7', 10.12544, 51.29211),
  ('Brunnwalde', 'Kalkwerkstraße', '1', 10.11620, 51.31920);

INSERT INTO OBJEKTE (ID, OBJEKT, ORT, ORTSTEIL, STRASSE, HAUSNUMMER, KOORDX, KOORDY, aao_gebiet) VALUES
  (1, 'Seniorenheim Lindenhof', 'Brunnwalde', 'Altstadt', 'Lindenallee', '12', 10.09861, 51.29942, 'Altstadt'),
  (2, 'Gymnasium am Heidberg', 'Brunnwalde', 'Nordheide', 'Heideweg', '3', 10.10401, 51.31372, 'Nordheide'),
  (3, 'Papierfabrik Brunnwalde', 'Brunnwalde', 'Am Kalkwerk', 'Kalkwerkstraße', '1', 10.11620, 51.31920, 'Kalkwerk'),
  (4, 'Rathaus', 'Brunnwalde', 'Altstadt', 'Marktplatz', '1', 10.10198, 51.30115, 'Altstadt');

-- AAO areas: polygons as <qanmap><polygon><point lat lon/>...</polygon></qanmap> -----------------

INSERT INTO aao_gebiete (aaogebiet, beschreibung, koordxmin, koordxmax, koordymin, koordymax, aktiv, polygon) VALUES
  ('Altstadt', 'Altstadt innerhalb des Walls', 10.0950, 10.1080, 51.2970, 51.3060, 1,
   '<qanmap><polygon><point lat="51.2970" lon="10.0950"/><point lat="51.2970" lon="10.1080"/><point lat="51.3060" lon="10.1080"/><point lat="51.3060" lon="10.0950"/></polygon></qanmap>'),
  ('Nordheide', 'Nordheide mit Sportplatz', 10.0940, 10.1100, 51.3060, 51.3180, 1,
   '<qanmap><polygon><point lat="51.3060" lon="10.0940"/><point lat="51.3060" lon="10.1100"/><point lat="51.3180" lon="10.1060"/><point lat="51.3180" lon="10.0940"/></polygon></qanmap>'),
  ('Mühlbach', 'Ortsteil Mühlbach', 10.1180, 10.1320, 51.2880, 51.2960, 1,
   '<qanmap><polygon><point lat="51.2880" lon="10.1180"/><point lat="51.2880" lon="10.1320"/><point lat="51.2960" lon="10.1250"/></polygon></qanmap>'),
  ('Kalkwerk', 'Gewerbegebiet Am Kalkwerk', 10.1120, 10.1200, 51.3160, 51.3220, 1,
   '<polygon><point lat="51.3160" lon="10.1120"/><point lat="51.3160" lon="10.1200"/><point lat="51.3220" lon="10.1200"/><point lat="51.3220" lon="10.1120"/></polygon>'),
  ('Altes Depot', 'aufgegeben', 10.1000, 10.1100, 51.2900, 51.2950, 0,
   '<qanmap><polygon><point lat="51.2900" lon="10.1000"/><point lat="51.2950" lon="10.1100"/></polygon></qanmap>');

-- Stations and their order ----------------------------------------------------------------------

INSERT INTO WACHEN_FOLGE (ort, ortsteil, aao_gebiet, wachenfolge) VALUES
  ('Brunnwalde', NULL, NULL, 'FW Brunnwalde-Mitte\r\nFW Nordheide\r\nFW Mühlbach\r\nRW Brunnwalde'),
  ('Brunnwalde', 'Nordheide', NULL, 'FW Nordheide\r\nFW Brunnwalde-Mitte\r\nFW Mühlbach\r\nRW Brunnwalde'),
  ('Brunnwalde', 'Mühlbach', NULL, 'FW Mühlbach\r\nFW Brunnwalde-Mitte\r\nFW Nordheide\r\nRW Brunnwalde'),
  ('Brunnwalde', NULL, 'Kalkwerk', 'FW Nordheide\r\nFW Brunnwalde-Mitte\r\nRW Brunnwalde\r\nFW Mühlbach');

-- Units with their radio terminals --------------------------------------------------------------

INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, TYP, WACHE, ZEITSTEMPEL, BESATZUNG_1, BESATZUNG_2, BESATZUNG_3, BESATZUNG_GES, BESATZUNG_PA) VALUES
  ('Florian Brunnwalde 1/11-1', '2', 'ELW 1', 'FW Brunnwalde-Mitte', '2024-01-01 06:00:00', 1, 0, 2, 3, 0),
  ('Florian Brunnwalde 1/46-1', '2', 'HLF 20', 'FW Brunnwalde-Mitte', '2024-01-01 06:01:00', 1, 1, 7, 9, 4),
  ('Florian Brunnwalde 1/46-2', '1', 'HLF 20', 'FW Brunnwalde-Mitte', '2024-01-01 06:02:00', 1, 1, 5, 7, 4),
  ('Florian Brunnwalde 1/33-1', '2', 'DLK 23-12', 'FW Brunnwalde-Mitte', '2024-01-01 06:03:00', 0, 1, 2, 3, 0),
  ('Florian Brunnwalde 1/24-1', '6', 'TLF 3000', 'FW Brunnwalde-Mitte', '2024-01-01 06:04:00', 0, 1, 2, 3, 2),
  ('Florian Brunnwalde 2/46-1', '2', 'HLF 20', 'FW Nordheide', '2024-01-01 06:05:00', 1, 1, 6, 8, 4),
  ('Florian Brunnwalde 2/19-1', '2', 'MTW', 'FW Nordheide', '2024-01-01 06:06:00', 0, 1, 5, 6, 0),
  ('Florian Brunnwalde 3/44-1', '2', 'LF 10', 'FW Mühlbach', '2024-01-01 06:07:00', 0, 1, 7, 8, 4),
  ('Florian Brunnwalde 3/48-1', '3', 'TSF-W', 'FW Mühlbach', '2024-01-01 06:08:00', 0, 1, 5, 6, 2),
  ('Rotkreuz Brunnwalde 1/83-1', '2', 'RTW', 'RW Brunnwalde', '2024-01-01 06:09:00', 0, 0, 2, 2, 0),
  ('Rotkreuz Brunnwalde 1/83-2', '1', 'RTW', 'RW Brunnwalde', '2024-01-01 06:10:00', 0, 0, 2, 2, 0),
  ('Rotkreuz Brunnwalde 1/82-1', '2', 'NEF', 'RW Brunnwalde', '2024-01-01 06:11:00', 0, 0, 2, 2, 0),
  ('Rotkreuz Brunnwalde 1/85-1', '2', 'KTW', 'RW Brunnwalde', '2024-01-01 06:12:00', 0, 0, 2, 2, 0);

INSERT INTO TETRA_ENDGERAETE (RUFNAME, ISSI, PRIMAER) VALUES
  ('Florian Brunnwalde 1/11-1', '7311101', 1),
  ('Florian Brunnwalde 1/11-1', '7311191', 0),
  ('Florian Brunnwalde 1/46-1', '7311461', 1),
  ('Florian Brunnwalde 1/46-2', '7311462', 1),
  ('Florian Brunnwalde 1/33-1', '7311331', 1),
  ('Florian Brunnwalde 2/46-1', '7312461', 1),
  ('Florian Brunnwalde 3/44-1', '7313441', 1),
  ('Rotkreuz Brunnwalde 1/83-1', '7318831', 1),
  ('Rotkreuz Brunnwalde 1/83-2', '7318832', 1),
  ('Rotkreuz Brunnwalde 1/82-1', '7318821', 1),
  ('Rotkreuz Brunnwalde 1/85-1', '7318851', 0);

-- Vehicle types per keyword, substitutes ----------------------------------------------------------

INSERT INTO EM_STICHWORT (eart, stichwort, FAHRZEUGTYP, anzahl) VALUES
  ('B', 'B 1', 'HLF%', 1),
  ('B', 'B 2', 'HLF%', 2),
  ('B', 'B 2', 'DLK%', 1),
  ('B', 'B 3', 'HLF%', 2),
  ('B', 'B 3', 'LF%', 1),
  ('B', 'B 3', 'DLK%', 1),
  ('B', 'B 3', 'ELW 1', 1),
  ('B', 'B BMA', 'HLF%', 1),
  ('TH', 'TH 1', 'HLF%', 1),
  ('TH', 'TH VU', 'HLF%', 2),
  ('TH', 'TH VU', 'RTW', 1),
  ('TH', 'TH Baum', '%LF%', 1),
  ('RD', 'RD 1', 'RTW', 1),
  ('RD', 'RD 2', 'RTW', 1),
  ('RD', 'RD 2', 'NEF', 1);

INSERT INTO aao_vertretung (rufname, newrufname, pos) VALUES
  ('Florian Brunnwalde 1/33-1', 'Florian Brunnwalde 2/46-1', 1),
  ('Florian Brunnwalde 1/11-1', 'Florian Brunnwalde 2/19-1', 1),
  ('Rotkreuz Brunnwalde 1/83-1', 'Rotkreuz Brunnwalde 1/83-2', 1),
  ('Rotkreuz Brunnwalde 1/83-1', 'Rotkreuz Brunnwalde 1/85-1', 2);

-- Standard tasks of several control codes --------------------------------------------------------
-- ANSTEUERUNG_ID: -2 monitor, -6 open, -7 hand-over, -9 patient, -12 release, -13 situation
-- message, -14 reminder, -15 assign a unit; -1 and higher are alarm tasks of the alarm component.
-- AUTOADD: "1" started with a unit, "2" to "4" started without one; other values only added.

INSERT INTO STANDARD_AUFGABEN (ID, NAME, ANSTEUERUNG_ID, DATEN, AUTOADD, SQL_FILTER, RUFNAME, in_status) VALUES
  (1, 'Einsatz auf Monitor Leitstelle zeigen', -2, '1', '2', NULL, NULL, NULL),
  (2, 'Lagemeldung an Dauerlage', -13, 'Lagemeldung', '2', NULL, NULL, NULL),
  (3, 'Einsatzkarte öffnen', -6, 'https://karte.brunnwalde.example/einsatz?nr=<%EINSATZNUMMER%>', '3', NULL, NULL, NULL),
  (4, 'An Wachleitung übergeben', -7, 'wachleitung', '4', NULL, NULL, NULL),
  (5, 'Patient anlegen', -9, '', '2', 'SELECT 1 FROM EINSAETZE WHERE EINSATZNUMMER = :EINSATZNUMMER AND EINSATZART = ''RD''', NULL, NULL),
  (6, 'Freigabe Rettungsdienst', -12, 'Rettungsdienst', '2', NULL, NULL, NULL),
  (7, 'Rückmeldung prüfen', -14, '15', '2', NULL, NULL, NULL),
  (8, 'Drehleiter nachalarmieren', -15, 'Florian Brunnwalde 1/33-1', '0', NULL, NULL, NULL),
  (9, 'Sirene Brunnwalde-Mitte', 1, 'SIR-BRW-01', '2', NULL, NULL, NULL),
  (10, 'Digitaler Alarm HLF', 0, 'ISSI', '1', NULL, 'Florian Brunnwalde 1/46-1', '12'),
  (11, 'Digitaler Alarm RTW', 0, 'ISSI', '1', NULL, 'Rotkreuz Brunnwalde 1/83-1', ''),
  (12, 'Statusabfrage', -1, 'ISSI', '0', NULL, 'Florian Brunnwalde 2/46-1', NULL),
  (13, 'Polizei informieren', -5, 'Polizeirevier Brunnwalde', '0', NULL, NULL, NULL),
  (14, 'Energieversorger verständigen', -10, 'Stadtwerke Brunnwalde', '0', NULL, NULL, NULL),
  (15, 'Heimleitung verständigen', -5, 'Lindenhof 0 55 99/12 34', '0', NULL, NULL, NULL);

INSERT INTO OBJEKTAUFGABEN (OBJEKTID, AUFGABENID) VALUES
  (1, 15),
  (1, 6),
  (3, 14),
  (3, 2);

-- AAO entries by place, area, kind and keyword --------------------------------------------------

INSERT INTO vorschlag (ID, ort, ortsteil, aaogebiet, eart, stichwort) VALUES
  (1, 'Brunnwalde', NULL, NULL, 'B', 'B 3'),
  (2, 'Brunnwalde', 'Altstadt', NULL, 'B', 'B 2'),
  (3, 'Brunnwalde', NULL, 'Kalkwerk', 'B', 'B BMA'),
  (4, 'Brunnwalde', NULL, NULL, 'RD', 'RD 2'),
  (5, 'Brunnwalde', NULL, NULL, 'TH', 'TH VU');

INSERT INTO em_vorschlag (vorschlagid, typ, rufname, wert, AUFGABEN_ID, nur_unterbesetzt) VALUES
  (1, 'EM', 'Florian Brunnwalde 1/11-1', NULL, NULL, 0),
  (1, 'EM', 'Florian Brunnwalde 1/33-1', NULL, NULL, 0),
  (1, 'EM', 'Florian Brunnwalde 2/19-1', NULL, NULL, 1),
  (1, 'MAN', NULL, 'Wasserversorgung prüfen', NULL, NULL),
  (1, 'ANST', NULL, NULL, 9, 0),
  (1, 'ANST', NULL, NULL, 1, 0),
  (2, 'EM', 'Florian Brunnwalde 1/33-1', NULL, NULL, 0),
  (2, 'MAN', NULL, 'Engstelle Kirchgasse beachten', NULL, 0),
  (3, 'EM', 'Florian Brunnwalde 2/46-1', NULL, NULL, 0),
  (3, 'ANST', NULL, NULL, 2, 0),
  (3, 'MAN', NULL, 'Laufkarte BMA am Pförtner abholen', NULL, 0),
  (4, 'EM', 'Rotkreuz Brunnwalde 1/82-1', NULL, NULL, 0),
  (4, 'ANST', NULL, NULL, 6, 2),
  (5, 'ANST', NULL, NULL, 13, 0);

-- Special AAOs by AAO time ----------------------------------------------------------------------

INSERT INTO AAO_ZEITEN (BEZEICHNUNG, STARTTIME, ENDETIME, MO, DI, MI, `DO`, FR, SA, SO) VALUES
  ('Tag', '07:00:00', '18:59:59', 1, 1, 1, 1, 1, 0, 0),
  ('Nacht', '19:00:00', '23:59:59', 1, 1, 1, 1, 1, 1, 1),
  ('Nacht', '00:00:00', '06:59:59', 1, 1, 1, 1, 1, 1, 1),
  ('Wochenende', '07:00:00', '18:59:59', 0, 0, 0, 0, 0, 1, 1);

INSERT INTO AAO (ID, ort, ortsteil, AAO_GEBIET, EINSATZART, stichwort, ZUSATZVORSCHLAG, ZEITEN) VALUES
  (1, 'Brunnwalde', NULL, NULL, 'B', 'B 2', 0, 'Nacht,Wochenende'),
  (2, 'Brunnwalde', NULL, NULL, 'B', 'B 2', 1, 'Nacht'),
  (3, 'Brunnwalde', NULL, 'Kalkwerk', 'B', 'B BMA', 0, 'Tag,Nacht,Wochenende'),
  (4, 'Brunnwalde', 'Mühlbach', NULL, 'TH', 'TH Baum', 0, 'Tag');

INSERT INTO AAO_ELEMENTE (AAO_ID, typ, rufname, wert, AUFGABEN_ID) VALUES
  (1, 'EM', 'Florian Brunnwalde 2/46-1', NULL, NULL),
  (1, 'TYP', 'MTW', '1', NULL),
  (2, 'MAN', NULL, 'Bereitschaft Nordheide besetzen', NULL),
  (3, 'EM', 'Florian Brunnwalde 1/11-1', NULL, NULL),
  (3, 'ANST', NULL, NULL, 14),
  (4, 'TYP', 'TSF%', '1', NULL),
  (4, 'MAN', NULL, 'Bauhof Brunnwalde verständigen', NULL);

-- Holidays: movable by Easter offset, fixed by day and month ------------------------------------

INSERT INTO FEIERTAGE (FEIERTAG, DAYSFROMEASTER, IDAY, IMONTH) VALUES
  ('Neujahr', NULL, 1, 1),
  ('Karfreitag', -2, NULL, NULL),
  ('Ostersonntag', 0, NULL, NULL),
  ('Ostermontag', 1, NULL, NULL),
  ('Tag der Arbeit', NULL, 1, 5),
  ('Christi Himmelfahrt', 39, NULL, NULL),
  ('Pfingstmontag', 50, NULL, NULL),
  ('Fronleichnam', 60, NULL, NULL),
  ('Tag der Deutschen Einheit', NULL, 3, 10),
  ('1. Weihnachtstag', NULL, 25, 12),
  ('2. Weihnachtstag', NULL, 26, 12);

-- Situation desk --------------------------------------------------------------------------------

INSERT INTO LF_LAGEN (ID, BEZEICHNUNG, AKTIV, DAUERLAGE) VALUES
  (1, 'Tageslage Leitstelle', 1, 1),
  (2, 'Übung Papierfabrik', 0, 0);

-- Protocol templates and their tags -------------------------------------------------------------

INSERT INTO PROTOKOLLE (NAME, PROTOKOLL) VALUES
  ('Lagemeldung', 'Lagemeldung zu Einsatz <%EINSATZNUMMER%>\r\n<%EINSATZ%>\r\nEinsatzmittel:\r\n<%EINSATZMITTEL%>\r\nPatienten:\r\n<%PATIENTEN%>'),
  ('Kurzinfo', '<%STICHWORT%> in <%ORT%>');

INSERT INTO PROTOKOLL_TAGS (TAG, `TABLE`, FELDER) VALUES
  ('<%EINSATZ%>', 'EINSAETZE',
   '<%STICHWORT%> <%STICHWORT_KLARTEXT%>, <%STRASSE%> <%HAUSNUMMER|DEFAULT=o. Nr.%>, <%ORT%> (<%ORTSTEIL|-%>)\r\nEingang: <%MELDUNGSEINGANG|FORMATDATE=DD.MM.YYYY HH:NN%>, Priorität <%prioritaet|FORMAT=0%>'),
  ('<%EINSATZMITTEL%>', 'SELECT RUFNAME, TYP, BESATZUNG_GES FROM EINSATZMITTEL WHERE EINSATZ = ''<%EINSATZNUMMER%>'' ORDER BY RUFNAME',
   '<%RUFNAME|LENGTH=28%> <%TYP|LENGTH=10%> Stärke <%BESATZUNG_GES|FORMAT=0%>'),
  ('<%PATIENTEN%>', 'SELECT NAME, ADDTIME FROM PATIENTEN WHERE EINSATZNUMMER = <%EINSATZNUMMER%> ORDER BY ID',
   '<%NAME|unbekannt%> seit <%ADDTIME|FORMATDATE=HH:NN%>'),
  ('<%STICHWORT%>', 'EINSAETZE', '<%STICHWORT_KLARTEXT|DEFAULT=ohne Stichwort%>'),
  ('<%ORT%>', 'EINSAETZE', '<%ORT%>');

-- Dispatch proposal: areas that overlap, a street split across two areas, station orders and AAOs
-- of areas and of the whole place ---------------------------------------------------------------
-- The flood plain of the Mühlbach is an AAO area of its own and overlaps the district's area, so
-- that a position there lies in both (the first area returned is used). Talstraße runs from the
-- district into the flood plain: numbers 1 to 20 belong to Mühlbach, 21 to 99 to Bachaue. The
-- pumping station on it belongs to Mühlbach whatever its number says. The flood plain has its own
-- station order and its own AAO for "B 2"; the whole place has AAOs for "B 2" and "B BMA" beside
-- the district's and the industrial estate's.

INSERT INTO aao_gebiete (aaogebiet, beschreibung, koordxmin, koordxmax, koordymin, koordymax, aktiv, polygon) VALUES
  ('Bachaue', 'Überschwemmungsgebiet am Mühlbach', 10.1200, 10.1360, 51.2890, 51.2930, 1,
   '<qanmap><polygon><point lat="51.2890" lon="10.1200"/><point lat="51.2890" lon="10.1360"/><point lat="51.2930" lon="10.1360"/><point lat="51.2930" lon="10.1200"/></polygon></qanmap>');

INSERT INTO STRASSEN (ORT, ORTSTEIL, STRASSE, PLZ, KOORDX, KOORDY, aao_gebiet, hausnummer_min, hausnummer_max) VALUES
  ('Brunnwalde', 'Mühlbach', 'Talstraße', '37998', 10.12400, 51.29350, 'Mühlbach', 1, 20),
  ('Brunnwalde', 'Mühlbach', 'Talstraße', '37998', 10.13000, 51.29100, 'Bachaue', 21, 99);

INSERT INTO HAUSNUMMERN (ORT, STRASSE, HAUSNUMMER, KOORDX, KOORDY) VALUES
  ('Brunnwalde', 'Talstraße', '7', 10.12420, 51.29340),
  ('Brunnwalde', 'Talstraße', '25a', 10.12980, 51.29090),
  ('Brunnwalde', 'Talstraße', '30', 10.12850, 51.29050);

INSERT INTO OBJEKTE (ID, OBJEKT, ORT, ORTSTEIL, STRASSE, HAUSNUMMER, KOORDX, KOORDY, aao_gebiet) VALUES
  (11, 'Pumpwerk Talstraße', 'Brunnwalde', 'Mühlbach', 'Talstraße', '30', 10.12850, 51.29050, 'Mühlbach');

INSERT INTO WACHEN_FOLGE (ort, ortsteil, aao_gebiet, wachenfolge) VALUES
  ('Brunnwalde', NULL, 'Bachaue', 'FW Mühlbach\r\nRW Brunnwalde\r\nFW Brunnwalde-Mitte\r\nFW Nordheide');

INSERT INTO vorschlag (ID, ort, ortsteil, aaogebiet, eart, stichwort) VALUES
  (11, 'Brunnwalde', NULL, NULL, 'B', 'B BMA'),
  (12, 'Brunnwalde', NULL, NULL, 'B', 'B 2'),
  (13, 'Brunnwalde', NULL, 'Bachaue', 'B', 'B 2');

INSERT INTO em_vorschlag (vorschlagid, typ, rufname, wert, AUFGABEN_ID, nur_unterbesetzt) VALUES
  (11, 'EM', 'Florian Brunnwalde 1/46-1', NULL, NULL, 0),
  (11, 'MAN', NULL, 'Laufkarte an der BMA entnehmen', NULL, 0),
  (12, 'EM', 'Florian Brunnwalde 1/11-1', NULL, NULL, 0),
  (12, 'EM', 'Florian Brunnwalde 1/33-1', NULL, NULL, 0),
  (13, 'EM', 'Florian Brunnwalde 3/44-1', NULL, NULL, 0),
  (13, 'MAN', NULL, 'Zufahrt nur über die Mühlenbrücke', NULL, 0);

-- Task execution: units, terminals, standard tasks and situations of the task runner ------------
-- The plant fire brigade "WF Kalkwerk" has unit types and a station that no AAO, no vehicle-type
-- rule and no station order names, so that the dispatch proposal never picks its units. Each unit
-- has the standard tasks that its assignment adds or starts: by status (in_status), an alarm task
-- whose value holds the radio terminal placeholder twice, an internal reminder, a pending message.
-- The standard tasks without a unit start only by hand (AUTOADD 3 or 4), so that the opening tasks
-- of a new incident stay those of the block above. A second permanent situation has no messages
-- yet, the first has two.

INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, TYP, WACHE, ZEITSTEMPEL, PERSONAL, BESATZUNG_1, BESATZUNG_2, BESATZUNG_3, BESATZUNG_GES, BESATZUNG_PA) VALUES
  ('Florian Kalkwerk 10-1', '3', 'KdoW', 'WF Kalkwerk', '2024-03-01 07:15:00', 'Brandt, Kehl', 1, 0, 1, 2, 0),
  ('Florian Kalkwerk 52-1', '2', 'GW-Mess', 'WF Kalkwerk', '2024-03-01 07:16:00', NULL, 0, 1, 3, 4, 2),
  -- a unit whose radio status system never reported a status time
  ('Florian Kalkwerk 56-1', '1', 'GW-L2', 'WF Kalkwerk', NULL, NULL, 0, 0, 2, 2, 0);

INSERT INTO TETRA_ENDGERAETE (RUFNAME, ISSI, PRIMAER) VALUES
  ('Florian Kalkwerk 10-1', '7319101', 1),
  ('Florian Kalkwerk 10-1', '7319191', 0),
  ('Florian Kalkwerk 52-1', '7319521', 0);

INSERT INTO STANDARD_AUFGABEN (ID, NAME, ANSTEUERUNG_ID, DATEN, AUTOADD, SQL_FILTER, RUFNAME, in_status) VALUES
  (101, 'Alarmierung Kommandowagen Kalkwerk', 0, 'ISSI;ISSI', '1', NULL, 'Florian Kalkwerk 10-1', '3'),
  (102, 'Lage Kalkwerk nachfragen', -14, '30', '1', NULL, 'Florian Kalkwerk 10-1', '34'),
  (103, 'Werkleitung informieren', -5, 'Werkleitung 0 55 99/77 10', '0', NULL, 'Florian Kalkwerk 10-1', NULL),
  (104, 'Statusabfrage Kommandowagen', -1, 'SDS ISSI', '1', NULL, 'Florian Kalkwerk 10-1', '2'),
  (105, 'Alarmierung Messfahrzeug Kalkwerk', 0, 'ISSI', '1', NULL, 'Florian Kalkwerk 52-1', ''),
  (110, 'Werksirene Kalkwerk', 1, '07|SIR-KW-01', '3', NULL, NULL, NULL),
  (111, 'Sammelruf Werkfeuerwehr', 0, '05|SR-KW', '4', NULL, NULL, NULL),
  (112, 'Kurzinfo an Dauerlagen', -13, 'Kurzinfo', '3', NULL, NULL, NULL),
  (113, 'Rückmeldung Werkfeuerwehr', -14, '20', '4', 'SELECT 1 FROM EINSAETZE WHERE EINSATZNUMMER = :EINSATZNUMMER AND ORT = ''Brunnwalde''', NULL, NULL);

INSERT INTO LF_LAGEN (ID, BEZEICHNUNG, AKTIV, DAUERLAGE) VALUES
  (3, 'Dauerlage Werksgelände Kalkwerk', 1, 1),
  (4, 'Dauerlage Hochwasser (beendet)', 0, 1);

INSERT INTO LF_NACHRICHTEN (LAGE, NUMMER, ADD_USER, ADD_FUNKTION, BETREFF, INHALT) VALUES
  (1, 1, 'Leitstelle', 'Lagedienst', 'Dienstbeginn', 'Lagedienst besetzt.'),
  (1, 2, 'Leitstelle', 'Lagedienst', 'Sperrung', 'Kreisstraße 12 bis 18 Uhr gesperrt.');

-- Dispatch proposal: what a proposal for a fire in the old town starts --------------------------
-- The old town's AAO for "B 2" names, beside the turntable ladder, the tank fire engine, which is
-- not ready for duty and has no substitute, so that the proposal reports it as not available. Its
-- catalogue tasks start at once (start mode 4): a siren with the alarm code 07, which a proposal
-- without alarm holds back, and a group call with the code 05, which it releases, both for the
-- alarm component; the station monitor and the hand-over to the watch leader, which the service
-- carries out itself. None of them is an opening task of a new incident.

INSERT INTO STANDARD_AUFGABEN (ID, NAME, ANSTEUERUNG_ID, DATEN, AUTOADD, SQL_FILTER, RUFNAME, in_status) VALUES
  (120, 'Sirenenalarm Altstadt', 1, '07|SIR-BRW-02', '4', NULL, NULL, NULL),
  (121, 'Sammelruf Feuerwehr Brunnwalde', 0, '05|SR-BRW', '4', NULL, NULL, NULL),
  (122, 'Einsatz auf Monitor Wache Mitte zeigen', -2, 'Mitte', '4', NULL, NULL, NULL);

INSERT INTO em_vorschlag (vorschlagid, typ, rufname, wert, AUFGABEN_ID, nur_unterbesetzt) VALUES
  (2, 'EM', 'Florian Brunnwalde 1/24-1', NULL, NULL, 0),
  (2, 'ANST', NULL, NULL, 120, 0),
  (2, 'ANST', NULL, NULL, 121, 0),
  (2, 'ANST', NULL, NULL, 122, 0),
  (2, 'ANST', NULL, NULL, 4, 0);
