-- Server part of the converter for SQL Server 2008 or later: the procedures of the command
-- catalogue, each declaring its parameters in the catalogue's order, and the list
-- procedures the dialogs and the wizard open as rows. Batches end at lines holding only GO.
-- The procedure os_AddDictionRef, by which the program tells that the server part is
-- installed, is dropped first and created last, so a script that stops half-way leaves
-- the part reported as missing. Procedures that write several rows are all-or-nothing.

-- The database role (or user) that may run the converter's procedures: set it here before
-- installing. The grant is made anew at the end of every installation. The role is made
-- here when the database has no principal of that name, before anything else changes, so a
-- login that may not make it stops the script with nothing installed. Add the operators'
-- users to it (ALTER ROLE converter_operator ADD MEMBER ...). Naming public here instead
-- lets every user of the database run the procedures, several of which write.
IF OBJECT_ID(N'tempdb..#os_setup') IS NOT NULL DROP TABLE #os_setup
CREATE TABLE #os_setup (GRANTEE sysname NOT NULL)
INSERT INTO #os_setup (GRANTEE) VALUES (N'converter_operator')
DECLARE @ROLE sysname, @MAKE nvarchar(300)
SELECT TOP 1 @ROLE = GRANTEE FROM #os_setup
IF DATABASE_PRINCIPAL_ID(@ROLE) IS NULL
BEGIN
    SET @MAKE = N'CREATE ROLE ' + QUOTENAME(@ROLE) + N' AUTHORIZATION dbo'
    EXEC (@MAKE)
END
GO

IF OBJECT_ID(N'dbo.os_AddDictionRef', N'P') IS NOT NULL DROP PROCEDURE dbo.os_AddDictionRef
GO

IF OBJECT_ID(N'dbo.os_InsertToDiction', N'P') IS NOT NULL DROP PROCEDURE dbo.os_InsertToDiction
GO
CREATE PROCEDURE dbo.os_InsertToDiction
    @NAME char(254),
    @OBJECT varchar(30),
    @CODE varchar(20),
    @BEGINDATE datetime,
    @ENDDATE datetime,
    @LINK int OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    DECLARE @DICT int
    SELECT TOP 1 @DICT = LINK FROM S_OBJECTS WHERE CODE = @OBJECT ORDER BY LINK
    IF @DICT IS NULL
    BEGIN
        RAISERROR(N'Справочник %s не найден', 16, 1, @OBJECT)
        RETURN
    END
    INSERT INTO DICTION (OBJECT, CODE, NAME, BEGINDATE, ENDDATE)
    VALUES (@DICT, @CODE, RTRIM(@NAME), @BEGINDATE, @ENDDATE)
    SET @LINK = SCOPE_IDENTITY()
END
GO

IF OBJECT_ID(N'dbo.os_InsertToDictionApp', N'P') IS NOT NULL DROP PROCEDURE dbo.os_InsertToDictionApp
GO
CREATE PROCEDURE dbo.os_InsertToDictionApp
    @LINK_UP int,
    @OBJECT varchar(30),
    @VALUE varchar(8000)
AS
BEGIN
    SET NOCOUNT ON
    DECLARE @FIELD int
    SELECT TOP 1 @FIELD = S.LINK FROM S_OBJECTS S
     WHERE S.CODE = @OBJECT
     ORDER BY CASE WHEN S.LINK_SELF = (SELECT OBJECT FROM DICTION WHERE LINK = @LINK_UP)
                   THEN 0 ELSE 1 END, S.LINK
    IF @FIELD IS NULL
    BEGIN
        RAISERROR(N'Поле %s не найдено', 16, 1, @OBJECT)
        RETURN
    END
    INSERT INTO DICTION_APP (LINK_UP, OBJECT, VALUE) VALUES (@LINK_UP, @FIELD, @VALUE)
END
GO

IF OBJECT_ID(N'dbo.os_AddEmpl', N'P') IS NOT NULL DROP PROCEDURE dbo.os_AddEmpl
GO
CREATE PROCEDURE dbo.os_AddEmpl
    @LINK_EMPL int OUTPUT,
    @TAB_NUM varchar(10),
    @FM varchar(100),
    @IM varchar(100),
    @OT varchar(100)
AS
BEGIN
    SET NOCOUNT ON
    DECLARE @ORG int, @PERSON int
    SELECT TOP 1 @ORG = LINK FROM DEPARTMENTS WHERE MYSELF = 1 ORDER BY LINK
    SET @LINK_EMPL = NULL
    SELECT TOP 1 @LINK_EMPL = LINK FROM EMPL
     WHERE TAB = @TAB_NUM AND (ORG_LINK = @ORG OR (ORG_LINK IS NULL AND @ORG IS NULL))
     ORDER BY LINK
    IF @LINK_EMPL IS NOT NULL RETURN
    SET XACT_ABORT ON
    BEGIN TRANSACTION
    INSERT INTO PERSON (FM, IM, OT) VALUES (@FM, @IM, @OT)
    SET @PERSON = SCOPE_IDENTITY()
    INSERT INTO EMPL (TAB, PERS_LINK, ORG_LINK) VALUES (@TAB_NUM, @PERSON, @ORG)
    SET @LINK_EMPL = SCOPE_IDENTITY()
    COMMIT TRANSACTION
END
GO

IF OBJECT_ID(N'dbo.os_AddStaffDictionRef', N'P') IS NOT NULL DROP PROCEDURE dbo.os_AddStaffDictionRef
GO
-- The staff cell by its department (OTDID) and post (DOLID) codes, the dictionary record by
-- the key map (USETABLE 1) or by its code; RES 1 when the reference was written, else 0.
-- Cells of one department and post take the references in the order of their LINK: the
-- first cell without a reference through the field gets it (the program clears the
-- references of the cells once per run, before their first one).
CREATE PROCEDURE dbo.os_AddStaffDictionRef
    @ORGID varchar(20),
    @OTDID varchar(20),
    @DOLID varchar(20),
    @FKVALUE varchar(20),
    @FKCODE varchar(30),
    @DICTIONCODE varchar(30),
    @USETABLE smallint,
    @RES smallint OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    DECLARE @STAFF int, @RECORD int, @FIELD int
    SET @RES = 0
    IF @USETABLE = 1
        SELECT TOP 1 @RECORD = LINK FROM CONVERT_TABLE
         WHERE OBJECT_CODE = @DICTIONCODE AND FIELDORIGVALUE1 = @FKVALUE ORDER BY ID
    ELSE
        SELECT TOP 1 @RECORD = D.LINK FROM DICTION D JOIN S_OBJECTS O ON O.LINK = D.OBJECT
         WHERE O.CODE = @DICTIONCODE AND D.CODE = @FKVALUE ORDER BY D.LINK
    -- A field of the staff kind's own set has no description: the reference is filed
    -- under the dictionary it points into.
    IF @FKCODE IN ('SUBDIV', 'SUBDIVNAME', 'POST', 'POSTNAME', 'OKLAD', 'ETS', 'NUM_STAKE',
                   'DATE_BEGIN', 'DATE_END')
        SELECT TOP 1 @FIELD = LINK FROM S_OBJECTS WHERE CODE = @DICTIONCODE ORDER BY LINK
    ELSE
        SELECT TOP 1 @FIELD = LINK FROM S_OBJECTS WHERE CODE = @FKCODE ORDER BY LINK
    IF @RECORD IS NULL OR @FIELD IS NULL RETURN
    SELECT TOP 1 @STAFF = H.LINK FROM STAFF_HEAD H
      JOIN SUBDIV S ON S.LINK = H.SUBDIV_LINK JOIN POSTS P ON P.LINK = H.POST_LINK
     WHERE S.CODE = @OTDID AND P.CODE = @DOLID
       AND NOT EXISTS (SELECT 1 FROM DICTION_REF R WHERE R.LINK_PRIMARY = H.LINK AND R.OBJECT = @FIELD)
     ORDER BY H.LINK
    IF @STAFF IS NULL RETURN
    INSERT INTO DICTION_REF (LINK_PRIMARY, LINK_FOREIGN, OBJECT) VALUES (@STAFF, @RECORD, @FIELD)
    SET @RES = 1
END
GO

IF OBJECT_ID(N'dbo.os_GeDictionLink', N'P') IS NOT NULL DROP PROCEDURE dbo.os_GeDictionLink
GO
CREATE PROCEDURE dbo.os_GeDictionLink
    @OBJECTCODE varchar(30),
    @LINK_CODE varchar(255),
    @FIELDCODE varchar(30),
    @LINK int OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    -- An empty field code stands for the record's own code; LINK 0 when none.
    DECLARE @DICT int
    SELECT TOP 1 @DICT = LINK FROM S_OBJECTS WHERE CODE = @OBJECTCODE ORDER BY LINK
    SET @LINK = NULL
    IF ISNULL(@FIELDCODE, '') = ''
        SELECT TOP 1 @LINK = LINK FROM DICTION
         WHERE OBJECT = @DICT AND CODE = @LINK_CODE ORDER BY LINK
    ELSE
        SELECT TOP 1 @LINK = D.LINK FROM DICTION D
          JOIN DICTION_APP A ON A.LINK_UP = D.LINK JOIN S_OBJECTS F ON F.LINK = A.OBJECT
         WHERE D.OBJECT = @DICT AND F.CODE = @FIELDCODE AND A.VALUE = @LINK_CODE
         ORDER BY D.LINK
    SET @LINK = ISNULL(@LINK, 0)
END
GO

IF OBJECT_ID(N'dbo.os_InsertToStaff', N'P') IS NOT NULL DROP PROCEDURE dbo.os_InsertToStaff
GO
CREATE PROCEDURE dbo.os_InsertToStaff
    @SUBDIV varchar(6),
    @SUBDIVNAME varchar(255),
    @POST varchar(6),
    @POSTNAME varchar(255),
    @OKLAD numeric(10,2),
    @ETS int,
    @NUM_STAKE numeric(5,2),
    @DATE_BEGIN datetime,
    @DATE_END datetime,
    @RES int OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    -- RES 0: the staff row was added; 1 the department, 2 the post, 3 the row failed.
    DECLARE @SUBDIV_LINK int, @POST_LINK int
    SET @RES = 1
    IF ISNULL(@SUBDIV, '') = '' RETURN
    SET XACT_ABORT ON
    BEGIN TRANSACTION
    SELECT TOP 1 @SUBDIV_LINK = LINK FROM SUBDIV WHERE CODE = @SUBDIV ORDER BY LINK
    IF @SUBDIV_LINK IS NULL
    BEGIN
        INSERT INTO SUBDIV (LINK_UP, CODE, NAME)
        SELECT (SELECT TOP 1 LINK FROM DEPARTMENTS WHERE MYSELF = 1 ORDER BY LINK),
               @SUBDIV, @SUBDIVNAME
        SET @SUBDIV_LINK = SCOPE_IDENTITY()
    END
    SET @RES = 2
    IF ISNULL(@POST, '') = ''
    BEGIN
        COMMIT TRANSACTION
        RETURN
    END
    SELECT TOP 1 @POST_LINK = LINK FROM POSTS WHERE CODE = @POST ORDER BY LINK
    IF @POST_LINK IS NULL
    BEGIN
        INSERT INTO POSTS (CODE, NAME) VALUES (@POST, @POSTNAME)
        SET @POST_LINK = SCOPE_IDENTITY()
    END
    SET @RES = 3
    INSERT INTO STAFF_HEAD (SUBDIV_LINK, POST_LINK, OKLAD, ETS, NUM_STAKE, DATE_BEGIN, DATE_END)
    VALUES (@SUBDIV_LINK, @POST_LINK, @OKLAD, @ETS, @NUM_STAKE, @DATE_BEGIN, @DATE_END)
    SET @RES = 0
    COMMIT TRANSACTION
END
GO

IF OBJECT_ID(N'dbo.os_GetStaffLink', N'P') IS NOT NULL DROP PROCEDURE dbo.os_GetStaffLink
GO
CREATE PROCEDURE dbo.os_GetStaffLink
    @STAFF_LINK int OUTPUT,
    @SUBDIV varchar(6),
    @POST varchar(6),
    @OKLAD numeric(10,2),
    @DATE_BEGIN datetime
AS
BEGIN
    SET NOCOUNT ON
    -- Codes arrive as whole numbers (leading zeros lost): they are compared without their
    -- leading zeros, as texts, so no code (dotted, lettered) can make a cast fail.
    DECLARE @SUBDIV_KEY varchar(6), @POST_KEY varchar(6)
    SET @SUBDIV_KEY = SUBSTRING(@SUBDIV, PATINDEX('%[^0]%', @SUBDIV + '.'), 6)
    SET @POST_KEY = SUBSTRING(@POST, PATINDEX('%[^0]%', @POST + '.'), 6)
    SET @STAFF_LINK = NULL
    SELECT TOP 1 @STAFF_LINK = H.LINK FROM STAFF_HEAD H
      JOIN SUBDIV S ON S.LINK = H.SUBDIV_LINK JOIN POSTS P ON P.LINK = H.POST_LINK
     WHERE SUBSTRING(S.CODE, PATINDEX('%[^0]%', S.CODE + '.'), 8000) = @SUBDIV_KEY
       AND SUBSTRING(P.CODE, PATINDEX('%[^0]%', P.CODE + '.'), 8000) = @POST_KEY
       AND (@OKLAD IS NULL OR H.OKLAD = @OKLAD)
       AND (@DATE_BEGIN IS NULL OR H.DATE_BEGIN IS NULL OR H.DATE_BEGIN <= @DATE_BEGIN)
     ORDER BY H.DATE_BEGIN DESC, H.LINK
    SET @STAFF_LINK = ISNULL(@STAFF_LINK, 0)
END
GO

IF OBJECT_ID(N'dbo.os_GetTableLink', N'P') IS NOT NULL DROP PROCEDURE dbo.os_GetTableLink
GO
CREATE PROCEDURE dbo.os_GetTableLink
    @LINK int OUTPUT,
    @TABLE_NAME varchar(30),
    @F_NAME1 varchar(30),
    @F_VAL1 varchar(255),
    @F_TYPE1 int,
    @F_NAME2 varchar(30),
    @F_VAL2 varchar(255),
    @F_TYPE2 int,
    @F_NAME3 varchar(30),
    @F_VAL3 varchar(255),
    @F_TYPE3 int,
    @F_NAME4 varchar(30),
    @F_VAL4 varchar(255),
    @F_TYPE4 int,
    @F_NAME5 varchar(30),
    @F_VAL5 varchar(255),
    @F_TYPE5 int
AS
BEGIN
    SET NOCOUNT ON
    -- Names are quoted as identifiers, values are bound as parameters. A key of a numeric
    -- ADO type compares as a number, of a date type as a dd.mm.yyyy date (style 104), any
    -- other as text without trailing blanks.
    DECLARE @SQL nvarchar(4000), @WHERE nvarchar(3000), @K int, @NAME varchar(30),
            @VALUE varchar(255), @TYPE int
    SET @LINK = 0
    SET @WHERE = N''
    SET @K = 1
    WHILE @K <= 5
    BEGIN
        SELECT @NAME = CASE @K WHEN 1 THEN @F_NAME1 WHEN 2 THEN @F_NAME2 WHEN 3 THEN @F_NAME3
                               WHEN 4 THEN @F_NAME4 ELSE @F_NAME5 END,
               @VALUE = CASE @K WHEN 1 THEN @F_VAL1 WHEN 2 THEN @F_VAL2 WHEN 3 THEN @F_VAL3
                                WHEN 4 THEN @F_VAL4 ELSE @F_VAL5 END,
               @TYPE = CASE @K WHEN 1 THEN @F_TYPE1 WHEN 2 THEN @F_TYPE2 WHEN 3 THEN @F_TYPE3
                               WHEN 4 THEN @F_TYPE4 ELSE @F_TYPE5 END
        IF ISNULL(@NAME, '') <> ''
            SET @WHERE = @WHERE + N' AND '
                + CASE WHEN @VALUE IS NULL THEN QUOTENAME(@NAME) + N' IS NULL'
                       WHEN @TYPE IN (2, 3, 4, 5, 6, 14, 16, 17, 18, 19, 20, 21, 131, 139)
                           THEN QUOTENAME(@NAME) + N' = CAST(@V' + CAST(@K AS nvarchar(1))
                                + N' AS decimal(38, 10))'
                       WHEN @TYPE IN (7, 133, 135)
                           THEN QUOTENAME(@NAME) + N' = CONVERT(datetime, @V'
                                + CAST(@K AS nvarchar(1)) + N', 104)'
                       ELSE N'RTRIM(CAST(' + QUOTENAME(@NAME) + N' AS nvarchar(4000))) = RTRIM(@V'
                                + CAST(@K AS nvarchar(1)) + N')' END
        SET @K = @K + 1
    END
    IF @WHERE = N'' RETURN
    SET @SQL = N'SELECT TOP 1 @L = LINK FROM ' + QUOTENAME(@TABLE_NAME)
        + N' WHERE ' + SUBSTRING(@WHERE, 6, 3000) + N' ORDER BY LINK'
    EXEC sp_executesql @SQL,
        N'@L int OUTPUT, @V1 varchar(255), @V2 varchar(255), @V3 varchar(255), @V4 varchar(255), @V5 varchar(255)',
        @L = @LINK OUTPUT, @V1 = @F_VAL1, @V2 = @F_VAL2, @V3 = @F_VAL3, @V4 = @F_VAL4, @V5 = @F_VAL5
    SET @LINK = ISNULL(@LINK, 0)
END
GO

IF OBJECT_ID(N'dbo.os_GetFaceLink', N'P') IS NOT NULL DROP PROCEDURE dbo.os_GetFaceLink
GO
CREATE PROCEDURE dbo.os_GetFaceLink
    @ORGLINK int,
    @TABNUM varchar(10),
    @RES int OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    SET @RES = NULL
    SELECT TOP 1 @RES = PERS_LINK FROM EMPL
     WHERE TAB = RTRIM(@TABNUM) AND (ISNULL(@ORGLINK, 0) <= 0 OR ORG_LINK = @ORGLINK)
     ORDER BY LINK
    SET @RES = ISNULL(@RES, 0)
END
GO

IF OBJECT_ID(N'dbo.os_FindEmployee', N'P') IS NOT NULL DROP PROCEDURE dbo.os_FindEmployee
GO
CREATE PROCEDURE dbo.os_FindEmployee
    @ORGLINK int,
    @TABNUM varchar(10),
    @EMPLLINK int OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    -- EMPLLINK 0 when no employee of the organisation has the tab number.
    SET @EMPLLINK = NULL
    SELECT TOP 1 @EMPLLINK = LINK FROM EMPL
     WHERE TAB = RTRIM(@TABNUM) AND (ISNULL(@ORGLINK, 0) <= 0 OR ORG_LINK = @ORGLINK)
     ORDER BY LINK
    SET @EMPLLINK = ISNULL(@EMPLLINK, 0)
END
GO

IF OBJECT_ID(N'dbo.os_InsertToFaceMapApp', N'P') IS NOT NULL DROP PROCEDURE dbo.os_InsertToFaceMapApp
GO
CREATE PROCEDURE dbo.os_InsertToFaceMapApp
    @LINK_UP int,
    @OBJECT varchar(30),
    @VALUE varchar(8000),
    @NUM int,
    @RESNUM int OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    -- RESNUM: the number of values the individual holds after this one.
    INSERT INTO FACE_MAP_APP (LINK_UP, OBJECT, VALUE, NUM) VALUES (@LINK_UP, @OBJECT, @VALUE, @NUM)
    SELECT @RESNUM = COUNT(*) FROM FACE_MAP_APP WHERE LINK_UP = @LINK_UP
END
GO

IF OBJECT_ID(N'dbo.os_AddFaceMapDictionRef', N'P') IS NOT NULL DROP PROCEDURE dbo.os_AddFaceMapDictionRef
GO
CREATE PROCEDURE dbo.os_AddFaceMapDictionRef
    @ORGID int,
    @TABNUM varchar(10),
    @FKLINK int,
    @FKVALUE varchar(20),
    @FKCODE varchar(30),
    @DICTIONCODE varchar(30),
    @NUM int,
    @RES smallint OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    DECLARE @PERSON int, @RECORD int, @FIELD int
    SET @RES = 0
    SELECT TOP 1 @PERSON = PERS_LINK FROM EMPL
     WHERE TAB = RTRIM(@TABNUM) AND (ISNULL(@ORGID, 0) <= 0 OR ORG_LINK = @ORGID) ORDER BY LINK
    SET @RECORD = @FKLINK
    IF ISNULL(@RECORD, 0) <= 0
    BEGIN
        SET @RECORD = NULL
        SELECT TOP 1 @RECORD = D.LINK FROM DICTION D JOIN S_OBJECTS O ON O.LINK = D.OBJECT
         WHERE O.CODE = @DICTIONCODE AND D.CODE = @FKVALUE ORDER BY D.LINK
    END
    SELECT TOP 1 @FIELD = LINK FROM S_OBJECTS WHERE CODE = @FKCODE ORDER BY LINK
    IF @PERSON IS NULL OR @RECORD IS NULL OR @FIELD IS NULL RETURN
    INSERT INTO DICTION_REF (LINK_PRIMARY, LINK_FOREIGN, OBJECT) VALUES (@PERSON, @RECORD, @FIELD)
    SET @RES = 1
END
GO

IF OBJECT_ID(N'dbo.os_InsertCollation', N'P') IS NOT NULL DROP PROCEDURE dbo.os_InsertCollation
GO
CREATE PROCEDURE dbo.os_InsertCollation
    @LINK int,
    @OBJECT varchar(30),
    @FIELDCODE1 varchar(30),
    @FIELDNEWVALUE varchar(20),
    @FIELDORIGVALUE1 varchar(20),
    @FIELDCODE2 varchar(30),
    @FIELDORIGVALUE2 varchar(20),
    @I_OBJECT varchar(100)
AS
BEGIN
    SET NOCOUNT ON
    INSERT INTO CONVERT_TABLE (LINK, OBJECT_CODE, FIELDCODE1, FIELDNEWVALUE, FIELDORIGVALUE1,
                               FIELDCODE2, FIELDORIGVALUE2, I_OBJECT)
    VALUES (@LINK, @OBJECT, @FIELDCODE1, @FIELDNEWVALUE, @FIELDORIGVALUE1,
            @FIELDCODE2, ISNULL(@FIELDORIGVALUE2, ''), @I_OBJECT)
END
GO

IF OBJECT_ID(N'dbo.os_GetPrimaryLink', N'P') IS NOT NULL DROP PROCEDURE dbo.os_GetPrimaryLink
GO
CREATE PROCEDURE dbo.os_GetPrimaryLink
    @OBJECT varchar(30),
    @FIELDORIGVALUE1 varchar(20),
    @FIELDORIGVALUE2 varchar(20),
    @I_OBJECT varchar(100),
    @LINK int OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    -- Rows with the column LINK, in the order they were written. An empty second key or
    -- an empty object name matches any.
    SELECT LINK FROM CONVERT_TABLE
     WHERE OBJECT_CODE = @OBJECT AND FIELDORIGVALUE1 = @FIELDORIGVALUE1
       AND (ISNULL(@FIELDORIGVALUE2, '') = '' OR FIELDORIGVALUE2 = @FIELDORIGVALUE2)
       AND (ISNULL(@I_OBJECT, '') = '' OR I_OBJECT = @I_OBJECT)
     ORDER BY ID
    SET @LINK = NULL
    SELECT TOP 1 @LINK = LINK FROM CONVERT_TABLE
     WHERE OBJECT_CODE = @OBJECT AND FIELDORIGVALUE1 = @FIELDORIGVALUE1
       AND (ISNULL(@FIELDORIGVALUE2, '') = '' OR FIELDORIGVALUE2 = @FIELDORIGVALUE2)
       AND (ISNULL(@I_OBJECT, '') = '' OR I_OBJECT = @I_OBJECT)
     ORDER BY ID
END
GO

IF OBJECT_ID(N'dbo.os_InsertAccount', N'P') IS NOT NULL DROP PROCEDURE dbo.os_InsertAccount
GO
CREATE PROCEDURE dbo.os_InsertAccount
    @CODE char(4),
    @OBJECT_TASK varchar(30),
    @NAME varchar(150),
    @OBJECT_TYPE varchar(30),
    @KSU smallint,
    @ORDERS smallint,
    @ZABALANS smallint,
    @AP1 varchar(30),
    @AP2 varchar(30),
    @AP3 varchar(30),
    @AP4 varchar(30),
    @AP5 varchar(30),
    @AP6 varchar(30),
    @AP7 varchar(30)
AS
BEGIN
    SET NOCOUNT ON
    DECLARE @ACCOUNT int
    SET XACT_ABORT ON
    BEGIN TRANSACTION
    INSERT INTO S_ACCOUNTS (CODE, NAME, OBJECT_TASK, OBJECT_TYPE, KSU, ORDERS, ZABALANS)
    VALUES (RTRIM(@CODE), @NAME, @OBJECT_TASK, @OBJECT_TYPE, @KSU, @ORDERS, @ZABALANS)
    SET @ACCOUNT = SCOPE_IDENTITY()
    INSERT INTO S_ACCOUNTS_AP (LINK_UP, NUM, DICTIONCODE)
    SELECT @ACCOUNT, N, AP FROM (
        SELECT 1 AS N, @AP1 AS AP UNION ALL SELECT 2, @AP2 UNION ALL SELECT 3, @AP3
        UNION ALL SELECT 4, @AP4 UNION ALL SELECT 5, @AP5 UNION ALL SELECT 6, @AP6
        UNION ALL SELECT 7, @AP7) A
     WHERE ISNULL(AP, '') <> ''
    COMMIT TRANSACTION
END
GO

IF OBJECT_ID(N'dbo.os_InsertAccount1', N'P') IS NOT NULL DROP PROCEDURE dbo.os_InsertAccount1
GO
CREATE PROCEDURE dbo.os_InsertAccount1
    @SBS char(4),
    @CODE varchar(30),
    @RES int OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    -- RES 0 when the account SBS does not exist, else the LINK of the added attribute.
    DECLARE @ACCOUNT int
    SET @RES = 0
    SELECT TOP 1 @ACCOUNT = LINK FROM S_ACCOUNTS WHERE CODE = RTRIM(@SBS) ORDER BY LINK
    IF @ACCOUNT IS NULL RETURN
    INSERT INTO S_ACCOUNTS_APP (LINK_UP, CODE) VALUES (@ACCOUNT, @CODE)
    SET @RES = SCOPE_IDENTITY()
END
GO

IF OBJECT_ID(N'dbo.os_MakeOrder', N'P') IS NOT NULL DROP PROCEDURE dbo.os_MakeOrder
GO
CREATE PROCEDURE dbo.os_MakeOrder
    @DOCOBJECT varchar(30),
    @ORGLINK int,
    @NUMBER varchar(15),
    @DOCDATECHAR varchar(10),
    @FACELINK int,
    @FACEOBJECT varchar(30),
    @VALUE varchar(7000),
    @VALUE_OBJECT varchar(30)
AS
BEGIN
    SET NOCOUNT ON
    INSERT INTO ORDERS (TYPE, TABLE_NAME, NUMBER, DATE, COMMENT, ORG_LINK, FACE_LINK, VALUE)
    VALUES (0, @DOCOBJECT, @NUMBER, CONVERT(datetime, @DOCDATECHAR, 104),
            @FACEOBJECT + ' ' + @VALUE_OBJECT, @ORGLINK, @FACELINK, @VALUE)
END
GO

IF OBJECT_ID(N'dbo.os_InsertZTax', N'P') IS NOT NULL DROP PROCEDURE dbo.os_InsertZTax
GO
CREATE PROCEDURE dbo.os_InsertZTax
    @TABN varchar(10),
    @NORG varchar(10),
    @PAYTAX varchar(20),
    @CALC varchar(30),
    @DATAEXEC varchar(10),
    @DATAPAY varchar(10),
    @PAYDAY int,
    @HOUR numeric(10,6),
    @SUMMA numeric(13,2),
    @RES int OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    -- RES: LINK of the journal row; 0 when the employee or the payment type is unknown.
    DECLARE @EMPL int, @PAY int
    SET @RES = 0
    SELECT TOP 1 @EMPL = E.LINK FROM EMPL E LEFT JOIN DEPARTMENTS D ON D.LINK = E.ORG_LINK
     WHERE E.TAB = RTRIM(@TABN) AND (ISNULL(@NORG, '') = '' OR D.CODE = @NORG) ORDER BY E.LINK
    SELECT TOP 1 @PAY = LINK FROM PAYS WHERE CODE = @PAYTAX ORDER BY LINK
    IF @EMPL IS NULL OR @PAY IS NULL RETURN
    INSERT INTO CALCULATE_JURNAL (LINK_EMPL, LINK_PAYS, CALC, DATAEXEC, DATAPAY, PAYDAY, HOUR, SUMMA)
    VALUES (@EMPL, @PAY, @CALC, @DATAEXEC, @DATAPAY, @PAYDAY, @HOUR, @SUMMA)
    SET @RES = SCOPE_IDENTITY()
END
GO

IF OBJECT_ID(N'dbo.os_GetBuhDoc', N'P') IS NOT NULL DROP PROCEDURE dbo.os_GetBuhDoc
GO
-- The document of a number, date, kind and posting date, made when there is none.
CREATE PROCEDURE dbo.os_GetBuhDoc
    @CNUMBER varchar(8),
    @CDATE datetime,
    @OBJECT varchar(100),
    @CDATEPROV datetime,
    @DOCLINK int OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    SET @DOCLINK = NULL
    SELECT TOP 1 @DOCLINK = LINK FROM BUH_DOC
     WHERE (CNUMBER = @CNUMBER OR (CNUMBER IS NULL AND @CNUMBER IS NULL))
       AND (OBJECT = @OBJECT OR (OBJECT IS NULL AND @OBJECT IS NULL))
       AND (CDATE = @CDATE OR (CDATE IS NULL AND @CDATE IS NULL))
       AND (CDATEPROV = @CDATEPROV OR (CDATEPROV IS NULL AND @CDATEPROV IS NULL))
     ORDER BY LINK
    IF @DOCLINK IS NOT NULL RETURN
    INSERT INTO BUH_DOC (CNUMBER, CDATE, OBJECT, CDATEPROV) VALUES (@CNUMBER, @CDATE, @OBJECT, @CDATEPROV)
    SET @DOCLINK = SCOPE_IDENTITY()
END
GO

IF OBJECT_ID(N'dbo.os_AddProv', N'P') IS NOT NULL DROP PROCEDURE dbo.os_AddProv
GO
CREATE PROCEDURE dbo.os_AddProv
    @DOCLINKUP int,
    @NAMEOPER varchar(250),
    @SUMMA numeric(20,2),
    @QUANTITY numeric(13,3),
    @STORNO bit,
    @DEBIT varchar(10),
    @OSGU_D char(3),
    @CREDIT varchar(10),
    @OSGU_K char(3),
    @ECON_OPER varchar(10),
    @NAMEPROV char(250),
    @PROVLINK int OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    INSERT INTO G_PROV (OBJECT, DOC_LINK, NAMEOPER, SUMMA, QUANTITY, STORNO, DEBIT, OSGU_D,
                        CREDIT, OSGU_K, ECON_OPER, NAMEPROV)
    SELECT (SELECT TOP 1 LINK FROM S_OBJECTS WHERE CODE = 'DOCUMENTS_OPER' ORDER BY LINK),
           @DOCLINKUP, @NAMEOPER, @SUMMA, @QUANTITY, ISNULL(@STORNO, 0), @DEBIT, RTRIM(@OSGU_D),
           @CREDIT, RTRIM(@OSGU_K), @ECON_OPER, RTRIM(@NAMEPROV)
    SET @PROVLINK = SCOPE_IDENTITY()
END
GO

IF OBJECT_ID(N'dbo.os_AddProvAP', N'P') IS NOT NULL DROP PROCEDURE dbo.os_AddProvAP
GO
CREATE PROCEDURE dbo.os_AddProvAP
    @PROVLINKUP int,
    @DICTIONCODE varchar(30),
    @DB_KT smallint,
    @DICTIONLINK int
AS
BEGIN
    SET NOCOUNT ON
    INSERT INTO G_PROV_AP (PROV_LINK, DICTIONCODE, DB_KT, DICTION_LINK)
    VALUES (@PROVLINKUP, @DICTIONCODE, @DB_KT, @DICTIONLINK)
END
GO

IF OBJECT_ID(N'dbo.os_AddProvFKR', N'P') IS NOT NULL DROP PROCEDURE dbo.os_AddProvFKR
GO
CREATE PROCEDURE dbo.os_AddProvFKR
    @PROVLINKUP int,
    @DB_KT smallint,
    @DICTIONLINK int,
    @DICTIONLINK2 int,
    @DICTIONLINK3 int
AS
BEGIN
    SET NOCOUNT ON
    INSERT INTO G_PROV_AP (PROV_LINK, DICTIONCODE, DB_KT, DICTION_LINK, DICTION_LINK2, DICTION_LINK3)
    VALUES (@PROVLINKUP, 'FKR', @DB_KT, @DICTIONLINK, @DICTIONLINK2, @DICTIONLINK3)
END
GO

IF OBJECT_ID(N'dbo.os_AddProvDate', N'P') IS NOT NULL DROP PROCEDURE dbo.os_AddProvDate
GO
CREATE PROCEDURE dbo.os_AddProvDate
    @PROVLINKUP int,
    @DB_KT smallint,
    @PROVDATE varchar(10)
AS
BEGIN
    SET NOCOUNT ON
    INSERT INTO G_PROV_AP (PROV_LINK, DICTIONCODE, DB_KT, PROVDATE)
    VALUES (@PROVLINKUP, 'DATE', @DB_KT, @PROVDATE)
END
GO

IF OBJECT_ID(N'dbo.os_AddSaldo', N'P') IS NOT NULL DROP PROCEDURE dbo.os_AddSaldo
GO
CREATE PROCEDURE dbo.os_AddSaldo
    @SBS char(8),
    @RESTDATE varchar(10),
    @SUM_D numeric(20,2),
    @SUM_K numeric(20,2),
    @KOL numeric(20,3),
    @DOS smallint,
    @RES int OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    -- RES -1: no such sub-account; 0: nothing to add (no sums, no quantity); else the LINK.
    DECLARE @ACCOUNT int
    SELECT TOP 1 @ACCOUNT = LINK FROM S_ACCOUNTS WHERE CODE = RTRIM(@SBS) ORDER BY LINK
    IF @ACCOUNT IS NULL
    BEGIN
        SET @RES = -1
        RETURN
    END
    IF ISNULL(@SUM_D, 0) = 0 AND ISNULL(@SUM_K, 0) = 0 AND ISNULL(@KOL, 0) = 0
    BEGIN
        SET @RES = 0
        RETURN
    END
    INSERT INTO SALDO (ACCOUNT_LINK, RESTDATE, SUM_D, SUM_K, KOL, DOS)
    VALUES (@ACCOUNT, @RESTDATE, @SUM_D, @SUM_K, @KOL, @DOS)
    SET @RES = SCOPE_IDENTITY()
END
GO

IF OBJECT_ID(N'dbo.os_AddRest1_App', N'P') IS NOT NULL DROP PROCEDURE dbo.os_AddRest1_App
GO
CREATE PROCEDURE dbo.os_AddRest1_App
    @REST1_LINK int,
    @DICTIONLINK int
AS
BEGIN
    SET NOCOUNT ON
    INSERT INTO SALDO_APP (REST1_LINK, DICTION_LINK) VALUES (@REST1_LINK, @DICTIONLINK)
END
GO

IF OBJECT_ID(N'dbo.os_AddRestFKR', N'P') IS NOT NULL DROP PROCEDURE dbo.os_AddRestFKR
GO
CREATE PROCEDURE dbo.os_AddRestFKR
    @REST1_LINK int,
    @DICTIONLINK int,
    @DICTIONLINK2 int,
    @DICTIONLINK3 int
AS
BEGIN
    SET NOCOUNT ON
    INSERT INTO SALDO_APP (REST1_LINK, DICTION_LINK, DICTION_LINK2, DICTION_LINK3)
    VALUES (@REST1_LINK, @DICTIONLINK, @DICTIONLINK2, @DICTIONLINK3)
END
GO

IF OBJECT_ID(N'dbo.os_AddRestData', N'P') IS NOT NULL DROP PROCEDURE dbo.os_AddRestData
GO
CREATE PROCEDURE dbo.os_AddRestData
    @REST1_LINK int,
    @RESTAPP_DATA varchar(10)
AS
BEGIN
    SET NOCOUNT ON
    INSERT INTO SALDO_APP (REST1_LINK, RESTAPP_DATA) VALUES (@REST1_LINK, @RESTAPP_DATA)
END
GO

IF OBJECT_ID(N'dbo.os_MakeDoc', N'P') IS NOT NULL DROP PROCEDURE dbo.os_MakeDoc
GO
CREATE PROCEDURE dbo.os_MakeDoc
    @LINK int OUTPUT,
    @RES_TYPE int OUTPUT,
    @TABLE_NAME varchar(30),
    @TYPE int,
    @NUMBER varchar(30),
    @DATE datetime,
    @TAB_NUM varchar(6),
    @IM_DATE datetime,
    @COMMENT varchar(255)
AS
BEGIN
    SET NOCOUNT ON
    -- The order header of that type, number and date (made when missing). RES_TYPE 1: an
    -- order of type 1 for a tab number no employee has yet (it takes on a new person).
    SET XACT_ABORT ON
    BEGIN TRANSACTION
    SET @LINK = NULL
    SELECT TOP 1 @LINK = LINK FROM ORDERS
     WHERE TYPE = @TYPE AND (NUMBER = @NUMBER OR (NUMBER IS NULL AND @NUMBER IS NULL))
       AND (DATE = @DATE OR (DATE IS NULL AND @DATE IS NULL))
     ORDER BY LINK
    IF @LINK IS NULL
    BEGIN
        INSERT INTO ORDERS (TYPE, TABLE_NAME, NUMBER, DATE, TAB_NUM, IM_DATE, COMMENT, ORG_LINK)
        SELECT @TYPE, @TABLE_NAME, @NUMBER, @DATE, @TAB_NUM, @IM_DATE, @COMMENT,
               (SELECT TOP 1 LINK FROM DEPARTMENTS WHERE MYSELF = 1 ORDER BY LINK)
        SET @LINK = SCOPE_IDENTITY()
    END
    SET @RES_TYPE = CASE WHEN @TYPE = 1 AND NOT EXISTS (SELECT 1 FROM EMPL WHERE TAB = RTRIM(@TAB_NUM))
                         THEN 1 ELSE 0 END
    COMMIT TRANSACTION
END
GO

IF OBJECT_ID(N'dbo.os_MySelfDepartemnt', N'P') IS NOT NULL DROP PROCEDURE dbo.os_MySelfDepartemnt
GO
CREATE PROCEDURE dbo.os_MySelfDepartemnt
    @RES int OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    SET @RES = NULL
    SELECT TOP 1 @RES = LINK FROM DEPARTMENTS WHERE MYSELF = 1 ORDER BY LINK
    SET @RES = ISNULL(@RES, 0)
END
GO

IF OBJECT_ID(N'dbo.os_GetPropertyValue', N'P') IS NOT NULL DROP PROCEDURE dbo.os_GetPropertyValue
GO
CREATE PROCEDURE dbo.os_GetPropertyValue
    @CODE varchar(30),
    @OBJECTCODE varchar(30),
    @VALUE varchar(8000) OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    -- The value of field OBJECTCODE of the dictionary record coded CODE; empty when none.
    SET @VALUE = NULL
    SELECT TOP 1 @VALUE = A.VALUE FROM DICTION_APP A JOIN DICTION D ON D.LINK = A.LINK_UP
      JOIN S_OBJECTS F ON F.LINK = A.OBJECT
     WHERE D.CODE = @CODE AND F.CODE = @OBJECTCODE ORDER BY A.LINK
    SET @VALUE = ISNULL(@VALUE, '')
END
GO

IF OBJECT_ID(N'dbo.os_GetCode', N'P') IS NOT NULL DROP PROCEDURE dbo.os_GetCode
GO
CREATE PROCEDURE dbo.os_GetCode
    @CODE varchar(20),
    @OBJECTCODE varchar(30),
    @NewCode varchar(20) OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    -- The code itself when the dictionary has no record with it; otherwise the next free
    -- number after the largest numeric code of the dictionary.
    DECLARE @DICT int
    SELECT TOP 1 @DICT = LINK FROM S_OBJECTS WHERE CODE = @OBJECTCODE ORDER BY LINK
    IF NOT EXISTS (SELECT 1 FROM DICTION WHERE OBJECT = @DICT AND CODE = @CODE)
    BEGIN
        SET @NewCode = @CODE
        RETURN
    END
    -- The CASE keeps the cast away from codes that are no numbers, whatever order the
    -- server evaluates the filter in.
    SELECT @NewCode = CAST(ISNULL(MAX(CAST(CASE WHEN CODE NOT LIKE '%[^0-9]%'
                                                 AND LEN(CODE) BETWEEN 1 AND 18
                                            THEN CODE END AS bigint)), 0) + 1 AS varchar(20))
      FROM DICTION
     WHERE OBJECT = @DICT
END
GO

IF OBJECT_ID(N'dbo.os_SelectDictionList', N'P') IS NOT NULL DROP PROCEDURE dbo.os_SelectDictionList
GO
CREATE PROCEDURE dbo.os_SelectDictionList
    @PARENT varchar(30)
AS
BEGIN
    SET NOCOUNT ON
    SELECT C.CODE, C.NAME, C.LINK FROM S_OBJECTS C
     WHERE C.LINK_SELF = (SELECT TOP 1 P.LINK FROM S_OBJECTS P WHERE P.CODE = @PARENT ORDER BY P.LINK)
       AND (C.LINK_CLASS IS NULL OR C.LINK_CLASS NOT IN
            (SELECT F.LINK FROM S_OBJECTS F WHERE F.CODE = 'EDIT_FIELD_CLASS'))
     ORDER BY C.ORDERS, C.LINK
END
GO

IF OBJECT_ID(N'dbo.os_FaceMapObjects', N'P') IS NOT NULL DROP PROCEDURE dbo.os_FaceMapObjects
GO
CREATE PROCEDURE dbo.os_FaceMapObjects
AS
BEGIN
    SET NOCOUNT ON
    SELECT CODE, NAME, PRIZNAK FROM S_OBJECTS WHERE PRIZNAK IS NOT NULL ORDER BY ORDERS, LINK
END
GO

IF OBJECT_ID(N'dbo.os_GetOSGU', N'P') IS NOT NULL DROP PROCEDURE dbo.os_GetOSGU
GO
CREATE PROCEDURE dbo.os_GetOSGU
    @SBS varchar(8)
AS
BEGIN
    SET NOCOUNT ON
    SELECT CODE, NAME FROM OSGU WHERE SBS = @SBS ORDER BY CODE
END
GO

IF OBJECT_ID(N'dbo.os_GetEconOper', N'P') IS NOT NULL DROP PROCEDURE dbo.os_GetEconOper
GO
CREATE PROCEDURE dbo.os_GetEconOper
    @DEBIT varchar(10),
    @CREDIT varchar(10)
AS
BEGIN
    SET NOCOUNT ON
    SELECT CODE, NAME FROM ECON_OPER WHERE DEBIT = @DEBIT AND CREDIT = @CREDIT ORDER BY CODE
END
GO

-- Created last: its presence tells the program that the whole server part is installed.
-- A reference from record LINK_PRIMARY to record LINK_FOREIGN through field OBJECT. A LINK
-- of 0 or below on one side stands for a record of the existing dictionary DICTIONCODE:
-- the one whose code is FKVALUE (0), or whose edit field with the order number the LINK
-- negated holds FKVALUE. RES: LINK of the reference, 0 when none was written. The
-- references a record had through the field stay: the program replaces them once per run.
CREATE PROCEDURE dbo.os_AddDictionRef
    @LINK_PRIMARY int,
    @LINK_FOREIGN int,
    @OBJECT varchar(30),
    @DICTIONCODE varchar(30),
    @FKVALUE varchar(20),
    @RES int OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    DECLARE @PRIMARY int, @FOREIGN int, @ORDERS int, @RECORD int, @FIELD int
    SET @RES = 0
    SET @PRIMARY = ISNULL(@LINK_PRIMARY, 0)
    SET @FOREIGN = ISNULL(@LINK_FOREIGN, 0)
    IF @PRIMARY <= 0 AND @FOREIGN <= 0 RETURN
    IF @PRIMARY <= 0 SET @ORDERS = 0 - @PRIMARY
    IF @FOREIGN <= 0 SET @ORDERS = 0 - @FOREIGN
    IF @ORDERS IS NOT NULL
    BEGIN
        IF @ORDERS = 0
            SELECT TOP 1 @RECORD = D.LINK FROM DICTION D
             WHERE D.OBJECT IN (SELECT LINK FROM S_OBJECTS WHERE CODE = @DICTIONCODE)
               AND D.CODE = @FKVALUE
             ORDER BY D.LINK
        ELSE
            SELECT TOP 1 @RECORD = D.LINK FROM DICTION D
              JOIN DICTION_APP A ON A.LINK_UP = D.LINK
              JOIN S_OBJECTS F ON F.LINK = A.OBJECT
             WHERE D.OBJECT IN (SELECT LINK FROM S_OBJECTS WHERE CODE = @DICTIONCODE)
               AND F.LINK_SELF = D.OBJECT AND F.ORDERS = @ORDERS
               AND F.LINK_CLASS IN (SELECT LINK FROM S_OBJECTS WHERE CODE = 'EDIT_FIELD_CLASS')
               AND A.VALUE = @FKVALUE
             ORDER BY D.LINK
        IF @RECORD IS NULL RETURN
        IF @PRIMARY <= 0
            SET @PRIMARY = @RECORD
        ELSE
            SET @FOREIGN = @RECORD
    END
    SELECT TOP 1 @FIELD = S.LINK FROM S_OBJECTS S
     WHERE S.CODE = @OBJECT
     ORDER BY CASE WHEN S.LINK_SELF = (SELECT OBJECT FROM DICTION WHERE LINK = @PRIMARY)
                   THEN 0 ELSE 1 END, S.LINK
    IF @FIELD IS NULL RETURN
    INSERT INTO DICTION_REF (LINK_PRIMARY, LINK_FOREIGN, OBJECT)
    VALUES (@PRIMARY, @FOREIGN, @FIELD)
    SET @RES = SCOPE_IDENTITY()
END
GO

-- EXECUTE on every procedure of the converter for the role set at the top.
DECLARE @GRANTEE sysname, @SQL nvarchar(max)
SELECT TOP 1 @GRANTEE = GRANTEE FROM #os_setup
SET @SQL = N''
SELECT @SQL = @SQL + N'GRANT EXECUTE ON dbo.' + QUOTENAME(name) + N' TO ' + QUOTENAME(@GRANTEE)
    + N'; '
  FROM sys.objects
 WHERE type = 'P' AND schema_id = SCHEMA_ID(N'dbo') AND name LIKE N'os[_]%'
IF @GRANTEE IS NOT NULL EXEC (@SQL)
DROP TABLE #os_setup
GO
