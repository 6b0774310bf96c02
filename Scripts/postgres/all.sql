-- Server part of the converter for a PostgreSQL destination: the procedures of the
-- command catalogue as functions with OUT parameters, declared in the catalogue's
-- parameter order, and the list functions the dialogs and the wizard open as rows.
-- Batches end at lines holding only GO.

CREATE OR REPLACE FUNCTION os_own_org() RETURNS integer LANGUAGE sql STABLE AS $$
    SELECT link FROM departments WHERE myself = 1 ORDER BY link LIMIT 1;
$$;
GO

CREATE OR REPLACE FUNCTION os_object_link(p_code varchar) RETURNS integer
LANGUAGE sql STABLE AS $$
    SELECT link FROM s_objects WHERE code = p_code ORDER BY link LIMIT 1;
$$;
GO

-- A field row of a dictionary by its code; a field of another dictionary when the
-- dictionary has none of that code.
CREATE OR REPLACE FUNCTION os_field_link(p_dictionary integer, p_code varchar) RETURNS integer
LANGUAGE sql STABLE AS $$
    SELECT link FROM s_objects WHERE code = p_code
     ORDER BY (link_self IS NOT DISTINCT FROM p_dictionary) DESC, link LIMIT 1;
$$;
GO

CREATE OR REPLACE FUNCTION os_InsertToDiction(p_name character, p_object varchar,
    p_code varchar, p_begindate timestamp, p_enddate timestamp, OUT p_link integer)
LANGUAGE plpgsql AS $$
DECLARE
    v_object integer := os_object_link(p_object);
BEGIN
    IF v_object IS NULL THEN
        RAISE EXCEPTION 'Справочник % не найден', p_object;
    END IF;
    INSERT INTO diction (object, code, name, begindate, enddate)
    VALUES (v_object, p_code, rtrim(p_name), p_begindate, p_enddate)
    RETURNING link INTO p_link;
END $$;
GO

CREATE OR REPLACE FUNCTION os_InsertToDictionApp(p_link_up integer, p_object varchar,
    p_value varchar) RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    v_field integer;
BEGIN
    v_field := os_field_link((SELECT object FROM diction WHERE link = p_link_up), p_object);
    IF v_field IS NULL THEN
        RAISE EXCEPTION 'Поле % не найдено', p_object;
    END IF;
    INSERT INTO diction_app (link_up, object, value) VALUES (p_link_up, v_field, p_value);
END $$;
GO

CREATE OR REPLACE FUNCTION os_AddEmpl(OUT p_link_empl integer, p_tab_num varchar,
    p_fm varchar, p_im varchar, p_ot varchar) LANGUAGE plpgsql AS $$
DECLARE
    v_person integer;
BEGIN
    SELECT link INTO p_link_empl FROM empl
     WHERE tab = p_tab_num AND org_link IS NOT DISTINCT FROM os_own_org() ORDER BY link LIMIT 1;
    IF p_link_empl IS NOT NULL THEN
        RETURN;
    END IF;
    INSERT INTO person (fm, im, ot) VALUES (p_fm, p_im, p_ot) RETURNING link INTO v_person;
    INSERT INTO empl (tab, pers_link, org_link) VALUES (p_tab_num, v_person, os_own_org())
    RETURNING link INTO p_link_empl;
END $$;
GO

-- A reference from record LINK_PRIMARY to record LINK_FOREIGN through field OBJECT. A LINK
-- of 0 or below on one side stands for a record of the existing dictionary DICTIONCODE:
-- the one whose code is FKVALUE (0), or whose edit field with the order number the LINK
-- negated holds FKVALUE. RES: LINK of the reference, 0 when none was written. The
-- references a record had through the field stay: the program replaces them once per run.
CREATE OR REPLACE FUNCTION os_AddDictionRef(p_link_primary integer, p_link_foreign integer,
    p_object varchar, p_dictioncode varchar, p_fkvalue varchar, OUT p_res integer)
LANGUAGE plpgsql AS $$
DECLARE
    v_primary integer := coalesce(p_link_primary, 0);
    v_foreign integer := coalesce(p_link_foreign, 0);
    v_orders integer;
    v_record integer;
    v_field integer;
BEGIN
    p_res := 0;
    IF v_primary <= 0 AND v_foreign <= 0 THEN
        RETURN;
    END IF;
    v_orders := -least(v_primary, v_foreign);
    IF v_orders >= 0 THEN
        IF v_orders = 0 THEN
            SELECT d.link INTO v_record FROM diction d
             WHERE d.object IN (SELECT link FROM s_objects WHERE code = p_dictioncode)
               AND d.code = p_fkvalue
             ORDER BY d.link LIMIT 1;
        ELSE
            SELECT d.link INTO v_record FROM diction d
              JOIN diction_app a ON a.link_up = d.link
              JOIN s_objects f ON f.link = a.object
             WHERE d.object IN (SELECT link FROM s_objects WHERE code = p_dictioncode)
               AND f.link_self = d.object AND f.orders = v_orders
               AND f.link_class IN (SELECT link FROM s_objects WHERE code = 'EDIT_FIELD_CLASS')
               AND a.value = p_fkvalue
             ORDER BY d.link LIMIT 1;
        END IF;
        IF v_record IS NULL THEN
            RETURN;
        END IF;
        IF v_primary <= 0 THEN
            v_primary := v_record;
        ELSE
            v_foreign := v_record;
        END IF;
    END IF;
    v_field := os_field_link((SELECT object FROM diction WHERE link = v_primary), p_object);
    IF v_field IS NULL THEN
        RETURN;
    END IF;
    INSERT INTO diction_ref (link_primary, link_foreign, object)
    VALUES (v_primary, v_foreign, v_field) RETURNING link INTO p_res;
END $$;
GO

-- The staff cell by its department (OTDID) and post (DOLID) codes, the dictionary record by
-- the key map (USETABLE 1) or by its code; RES 1 when the reference was written, else 0.
-- Cells of one department and post take the references in the order of their LINK: the
-- first cell without a reference through the field gets it (the program clears the
-- references of the cells once per run, before their first one).
-- A field of the staff kind's own set has no description: the reference is filed under
-- the dictionary it points into.
CREATE OR REPLACE FUNCTION os_AddStaffDictionRef(p_orgid varchar, p_otdid varchar,
    p_dolid varchar, p_fkvalue varchar, p_fkcode varchar, p_dictioncode varchar,
    p_usetable smallint, OUT p_res smallint) LANGUAGE plpgsql AS $$
DECLARE
    v_staff integer;
    v_record integer;
    v_field integer;
BEGIN
    p_res := 0;
    IF p_usetable = 1 THEN
        SELECT link INTO v_record FROM convert_table
         WHERE object_code = p_dictioncode AND fieldorigvalue1 = p_fkvalue ORDER BY id LIMIT 1;
    ELSE
        SELECT link INTO v_record FROM diction
         WHERE object = os_object_link(p_dictioncode) AND code = p_fkvalue ORDER BY link LIMIT 1;
    END IF;
    IF p_fkcode IN ('SUBDIV', 'SUBDIVNAME', 'POST', 'POSTNAME', 'OKLAD', 'ETS', 'NUM_STAKE',
                    'DATE_BEGIN', 'DATE_END') THEN
        v_field := os_object_link(p_dictioncode);
    ELSE
        v_field := os_object_link(p_fkcode);
    END IF;
    IF v_record IS NULL OR v_field IS NULL THEN
        RETURN;
    END IF;
    SELECT h.link INTO v_staff FROM staff_head h
      JOIN subdiv s ON s.link = h.subdiv_link JOIN posts p ON p.link = h.post_link
     WHERE s.code = p_otdid AND p.code = p_dolid
       AND NOT EXISTS (SELECT 1 FROM diction_ref r WHERE r.link_primary = h.link
                                                     AND r.object = v_field)
     ORDER BY h.link LIMIT 1;
    IF v_staff IS NULL THEN
        RETURN;
    END IF;
    INSERT INTO diction_ref (link_primary, link_foreign, object) VALUES (v_staff, v_record, v_field);
    p_res := 1;
END $$;
GO

-- The record of dictionary OBJECTCODE whose field FIELDCODE holds LINK_CODE; an empty
-- field code stands for the record's own code. LINK 0 when none.
CREATE OR REPLACE FUNCTION os_GeDictionLink(p_objectcode varchar, p_link_code varchar,
    p_fieldcode varchar, OUT p_link integer) LANGUAGE plpgsql AS $$
DECLARE
    v_object integer := os_object_link(p_objectcode);
BEGIN
    IF coalesce(p_fieldcode, '') = '' THEN
        SELECT link INTO p_link FROM diction
         WHERE object = v_object AND code = p_link_code ORDER BY link LIMIT 1;
    ELSE
        SELECT d.link INTO p_link FROM diction d JOIN diction_app a ON a.link_up = d.link
         WHERE d.object = v_object AND a.object = os_field_link(v_object, p_fieldcode)
           AND a.value = p_link_code ORDER BY d.link LIMIT 1;
    END IF;
    p_link := coalesce(p_link, 0);
END $$;
GO

-- RES 0: the staff row was added; 1 the department, 2 the post, 3 the row failed.
CREATE OR REPLACE FUNCTION os_InsertToStaff(p_subdiv varchar, p_subdivname varchar,
    p_post varchar, p_postname varchar, p_oklad numeric, p_ets integer, p_num_stake numeric,
    p_date_begin timestamp, p_date_end timestamp, OUT p_res integer) LANGUAGE plpgsql AS $$
DECLARE
    v_subdiv integer;
    v_post integer;
BEGIN
    p_res := 1;
    IF coalesce(p_subdiv, '') = '' THEN
        RETURN;
    END IF;
    SELECT link INTO v_subdiv FROM subdiv WHERE code = p_subdiv ORDER BY link LIMIT 1;
    IF v_subdiv IS NULL THEN
        INSERT INTO subdiv (link_up, code, name) VALUES (os_own_org(), p_subdiv, p_subdivname)
        RETURNING link INTO v_subdiv;
    END IF;
    p_res := 2;
    IF coalesce(p_post, '') = '' THEN
        RETURN;
    END IF;
    SELECT link INTO v_post FROM posts WHERE code = p_post ORDER BY link LIMIT 1;
    IF v_post IS NULL THEN
        INSERT INTO posts (code, name) VALUES (p_post, p_postname) RETURNING link INTO v_post;
    END IF;
    p_res := 3;
    INSERT INTO staff_head (subdiv_link, post_link, oklad, ets, num_stake, date_begin, date_end)
    VALUES (v_subdiv, v_post, p_oklad, p_ets, p_num_stake, p_date_begin, p_date_end);
    p_res := 0;
END $$;
GO

-- Codes arrive as whole numbers (leading zeros lost) and are compared so.
CREATE OR REPLACE FUNCTION os_GetStaffLink(OUT p_staff_link integer, p_subdiv varchar,
    p_post varchar, p_oklad numeric, p_date_begin timestamp) LANGUAGE plpgsql AS $$
BEGIN
    SELECT h.link INTO p_staff_link FROM staff_head h
      JOIN subdiv s ON s.link = h.subdiv_link JOIN posts p ON p.link = h.post_link
     WHERE ltrim(s.code, '0') = ltrim(p_subdiv, '0') AND ltrim(p.code, '0') = ltrim(p_post, '0')
       AND (p_oklad IS NULL OR h.oklad = p_oklad)
       AND (p_date_begin IS NULL OR h.date_begin IS NULL OR h.date_begin <= p_date_begin)
     ORDER BY h.date_begin DESC NULLS LAST, h.link LIMIT 1;
    p_staff_link := coalesce(p_staff_link, 0);
END $$;
GO

-- The LINK of the row of TABLE_NAME whose key columns F_NAMEk hold F_VALk; names are
-- quoted as identifiers and values bound. Numeric ADO types compare as numbers.
CREATE OR REPLACE FUNCTION os_GetTableLink(OUT p_link integer, p_table_name varchar,
    p_f_name1 varchar, p_f_val1 varchar, p_f_type1 integer,
    p_f_name2 varchar, p_f_val2 varchar, p_f_type2 integer,
    p_f_name3 varchar, p_f_val3 varchar, p_f_type3 integer,
    p_f_name4 varchar, p_f_val4 varchar, p_f_type4 integer,
    p_f_name5 varchar, p_f_val5 varchar, p_f_type5 integer) LANGUAGE plpgsql AS $$
DECLARE
    v_names varchar[] := ARRAY[p_f_name1, p_f_name2, p_f_name3, p_f_name4, p_f_name5];
    v_values varchar[] := ARRAY[p_f_val1, p_f_val2, p_f_val3, p_f_val4, p_f_val5];
    v_types integer[] := ARRAY[p_f_type1, p_f_type2, p_f_type3, p_f_type4, p_f_type5];
    v_where text := '';
    v_condition text;
    k integer;
BEGIN
    p_link := 0;
    FOR k IN 1..5 LOOP
        CONTINUE WHEN coalesce(v_names[k], '') = '';
        IF v_values[k] IS NULL THEN
            v_condition := format('%I IS NULL', lower(v_names[k]));
        ELSIF v_types[k] IN (2, 3, 4, 5, 6, 14, 16, 17, 18, 19, 20, 21, 131, 139) THEN
            v_condition := format('%I = CAST(($1)[%s] AS numeric)', lower(v_names[k]), k);
        ELSIF v_types[k] IN (7, 133, 135) THEN
            -- dd.mm.yyyy[ hh:mi:ss], as the T-SQL procedure reads it (style 104)
            v_condition := format('%I = CAST(to_timestamp(($1)[%s], ''DD.MM.YYYY HH24:MI:SS'') AS timestamp)',
                                  lower(v_names[k]), k);
        ELSE
            v_condition := format('rtrim(CAST(%I AS text)) = rtrim(($1)[%s])', lower(v_names[k]), k);
        END IF;
        v_where := v_where || CASE WHEN v_where = '' THEN ' WHERE ' ELSE ' AND ' END || v_condition;
    END LOOP;
    IF v_where = '' THEN
        RETURN;
    END IF;
    EXECUTE format('SELECT link FROM %I', lower(p_table_name)) || v_where || ' ORDER BY link LIMIT 1'
       INTO p_link USING v_values;
    p_link := coalesce(p_link, 0);
END $$;
GO

CREATE OR REPLACE FUNCTION os_GetFaceLink(p_orglink integer, p_tabnum varchar,
    OUT p_res integer) LANGUAGE plpgsql AS $$
BEGIN
    SELECT pers_link INTO p_res FROM empl
     WHERE tab = rtrim(p_tabnum) AND (coalesce(p_orglink, 0) <= 0 OR org_link = p_orglink)
     ORDER BY link LIMIT 1;
    p_res := coalesce(p_res, 0);
END $$;
GO

-- EMPLLINK 0 when no employee of the organisation has the tab number.
CREATE OR REPLACE FUNCTION os_FindEmployee(p_orglink integer, p_tabnum varchar,
    OUT p_empllink integer) LANGUAGE plpgsql AS $$
BEGIN
    SELECT link INTO p_empllink FROM empl
     WHERE tab = rtrim(p_tabnum) AND (coalesce(p_orglink, 0) <= 0 OR org_link = p_orglink)
     ORDER BY link LIMIT 1;
    p_empllink := coalesce(p_empllink, 0);
END $$;
GO

-- RESNUM: the number of values the individual holds after this one.
CREATE OR REPLACE FUNCTION os_InsertToFaceMapApp(p_link_up integer, p_object varchar,
    p_value varchar, p_num integer, OUT p_resnum integer) LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO face_map_app (link_up, object, value, num) VALUES (p_link_up, p_object, p_value, p_num);
    SELECT count(*) INTO p_resnum FROM face_map_app WHERE link_up = p_link_up;
END $$;
GO

CREATE OR REPLACE FUNCTION os_AddFaceMapDictionRef(p_orgid integer, p_tabnum varchar,
    p_fklink integer, p_fkvalue varchar, p_fkcode varchar, p_dictioncode varchar,
    p_num integer, OUT p_res smallint) LANGUAGE plpgsql AS $$
DECLARE
    v_person integer;
    v_record integer := p_fklink;
    v_field integer := os_object_link(p_fkcode);
BEGIN
    p_res := 0;
    SELECT pers_link INTO v_person FROM empl
     WHERE tab = rtrim(p_tabnum) AND (coalesce(p_orgid, 0) <= 0 OR org_link = p_orgid)
     ORDER BY link LIMIT 1;
    IF coalesce(v_record, 0) <= 0 THEN
        SELECT link INTO v_record FROM diction
         WHERE object = os_object_link(p_dictioncode) AND code = p_fkvalue ORDER BY link LIMIT 1;
    END IF;
    IF v_person IS NULL OR v_record IS NULL OR v_field IS NULL THEN
        RETURN;
    END IF;
    INSERT INTO diction_ref (link_primary, link_foreign, object) VALUES (v_person, v_record, v_field);
    p_res := 1;
END $$;
GO

CREATE OR REPLACE FUNCTION os_InsertCollation(p_link integer, p_object varchar,
    p_fieldcode1 varchar, p_fieldnewvalue varchar, p_fieldorigvalue1 varchar,
    p_fieldcode2 varchar, p_fieldorigvalue2 varchar, p_i_object varchar) RETURNS void
LANGUAGE sql AS $$
    INSERT INTO convert_table (link, object_code, fieldcode1, fieldnewvalue, fieldorigvalue1,
                               fieldcode2, fieldorigvalue2, i_object)
    VALUES (p_link, p_object, p_fieldcode1, p_fieldnewvalue, p_fieldorigvalue1,
            p_fieldcode2, coalesce(p_fieldorigvalue2, ''), p_i_object);
$$;
GO

-- Rows with the column LINK, in the order they were written. An empty second key or an
-- empty object name matches any. The caller reads the rows, not the fifth parameter, and
-- sends it as an input (an output parameter of a call that returns no row would fail).
CREATE OR REPLACE FUNCTION os_GetPrimaryLink(p_object varchar, p_fieldorigvalue1 varchar,
    p_fieldorigvalue2 varchar, p_i_object varchar, p_link integer DEFAULT NULL)
RETURNS TABLE (link integer)
LANGUAGE sql STABLE AS $$
    SELECT c.link FROM convert_table c
     WHERE c.object_code = p_object AND c.fieldorigvalue1 = p_fieldorigvalue1
       AND (coalesce(p_fieldorigvalue2, '') = '' OR c.fieldorigvalue2 = p_fieldorigvalue2)
       AND (coalesce(p_i_object, '') = '' OR c.i_object = p_i_object)
     ORDER BY c.id;
$$;
GO

CREATE OR REPLACE FUNCTION os_InsertAccount(p_code character, p_object_task varchar,
    p_name varchar, p_object_type varchar, p_ksu smallint, p_orders smallint,
    p_zabalans smallint, p_ap1 varchar, p_ap2 varchar, p_ap3 varchar, p_ap4 varchar,
    p_ap5 varchar, p_ap6 varchar, p_ap7 varchar) RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    v_account integer;
    v_analytics varchar[] := ARRAY[p_ap1, p_ap2, p_ap3, p_ap4, p_ap5, p_ap6, p_ap7];
    k integer;
BEGIN
    INSERT INTO s_accounts (code, name, object_task, object_type, ksu, orders, zabalans)
    VALUES (rtrim(p_code), p_name, p_object_task, p_object_type, p_ksu, p_orders, p_zabalans)
    RETURNING link INTO v_account;
    FOR k IN 1..7 LOOP
        IF coalesce(v_analytics[k], '') <> '' THEN
            INSERT INTO s_accounts_ap (link_up, num, dictioncode) VALUES (v_account, k, v_analytics[k]);
        END IF;
    END LOOP;
END $$;
GO

-- RES 0 when the account SBS does not exist, else the LINK of the added attribute.
CREATE OR REPLACE FUNCTION os_InsertAccount1(p_sbs character, p_code varchar,
    OUT p_res integer) LANGUAGE plpgsql AS $$
DECLARE
    v_account integer;
BEGIN
    p_res := 0;
    SELECT link INTO v_account FROM s_accounts WHERE code = rtrim(p_sbs) ORDER BY link LIMIT 1;
    IF v_account IS NULL THEN
        RETURN;
    END IF;
    INSERT INTO s_accounts_app (link_up, code) VALUES (v_account, p_code) RETURNING link INTO p_res;
END $$;
GO

CREATE OR REPLACE FUNCTION os_MakeOrder(p_docobject varchar, p_orglink integer,
    p_number varchar, p_docdatechar varchar, p_facelink integer, p_faceobject varchar,
    p_value varchar, p_value_object varchar) RETURNS void LANGUAGE sql AS $$
    INSERT INTO orders (type, table_name, number, date, comment, org_link, face_link, value)
    VALUES (0, p_docobject, p_number, to_timestamp(p_docdatechar, 'DD.MM.YYYY')::timestamp,
            p_faceobject || ' ' || p_value_object, p_orglink, p_facelink, p_value);
$$;
GO

-- RES: LINK of the journal row; 0 when the employee or the payment type is unknown.
CREATE OR REPLACE FUNCTION os_InsertZTax(p_tabn varchar, p_norg varchar, p_paytax varchar,
    p_calc varchar, p_dataexec varchar, p_datapay varchar, p_payday integer,
    p_hour numeric, p_summa numeric, OUT p_res integer) LANGUAGE plpgsql AS $$
DECLARE
    v_empl integer;
    v_pay integer;
BEGIN
    p_res := 0;
    SELECT e.link INTO v_empl FROM empl e LEFT JOIN departments d ON d.link = e.org_link
     WHERE e.tab = rtrim(p_tabn) AND (coalesce(p_norg, '') = '' OR d.code = p_norg)
     ORDER BY e.link LIMIT 1;
    SELECT link INTO v_pay FROM pays WHERE code = p_paytax ORDER BY link LIMIT 1;
    IF v_empl IS NULL OR v_pay IS NULL THEN
        RETURN;
    END IF;
    INSERT INTO calculate_jurnal (link_empl, link_pays, calc, dataexec, datapay, payday, hour, summa)
    VALUES (v_empl, v_pay, p_calc, p_dataexec, p_datapay, p_payday, p_hour, p_summa)
    RETURNING link INTO p_res;
END $$;
GO

-- The document of a number, date, kind and posting date, made when there is none.
CREATE OR REPLACE FUNCTION os_GetBuhDoc(p_cnumber varchar, p_cdate timestamp,
    p_object varchar, p_cdateprov timestamp, OUT p_doclink integer) LANGUAGE plpgsql AS $$
BEGIN
    SELECT link INTO p_doclink FROM buh_doc
     WHERE cnumber IS NOT DISTINCT FROM p_cnumber AND cdate IS NOT DISTINCT FROM p_cdate
       AND object IS NOT DISTINCT FROM p_object AND cdateprov IS NOT DISTINCT FROM p_cdateprov
     ORDER BY link LIMIT 1;
    IF p_doclink IS NULL THEN
        INSERT INTO buh_doc (cnumber, cdate, object, cdateprov)
        VALUES (p_cnumber, p_cdate, p_object, p_cdateprov) RETURNING link INTO p_doclink;
    END IF;
END $$;
GO

CREATE OR REPLACE FUNCTION os_AddProv(p_doclinkup integer, p_nameoper varchar,
    p_summa numeric, p_quantity numeric, p_storno boolean, p_debit varchar,
    p_osgu_d character, p_credit varchar, p_osgu_k character, p_econ_oper varchar,
    p_nameprov character, OUT p_provlink integer) LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO g_prov (object, doc_link, nameoper, summa, quantity, storno, debit, osgu_d,
                        credit, osgu_k, econ_oper, nameprov)
    VALUES (os_object_link('DOCUMENTS_OPER'), p_doclinkup, p_nameoper, p_summa, p_quantity,
            coalesce(p_storno, false), p_debit, p_osgu_d, p_credit, p_osgu_k, p_econ_oper,
            p_nameprov)
    RETURNING link INTO p_provlink;
END $$;
GO

CREATE OR REPLACE FUNCTION os_AddProvAP(p_provlinkup integer, p_dictioncode varchar,
    p_db_kt smallint, p_dictionlink integer) RETURNS void LANGUAGE sql AS $$
    INSERT INTO g_prov_ap (prov_link, dictioncode, db_kt, diction_link)
    VALUES (p_provlinkup, p_dictioncode, p_db_kt, p_dictionlink);
$$;
GO

CREATE OR REPLACE FUNCTION os_AddProvFKR(p_provlinkup integer, p_db_kt smallint,
    p_dictionlink integer, p_dictionlink2 integer, p_dictionlink3 integer) RETURNS void
LANGUAGE sql AS $$
    INSERT INTO g_prov_ap (prov_link, dictioncode, db_kt, diction_link, diction_link2, diction_link3)
    VALUES (p_provlinkup, 'FKR', p_db_kt, p_dictionlink, p_dictionlink2, p_dictionlink3);
$$;
GO

CREATE OR REPLACE FUNCTION os_AddProvDate(p_provlinkup integer, p_db_kt smallint,
    p_provdate varchar) RETURNS void LANGUAGE sql AS $$
    INSERT INTO g_prov_ap (prov_link, dictioncode, db_kt, provdate)
    VALUES (p_provlinkup, 'DATE', p_db_kt, p_provdate);
$$;
GO

-- RES -1: no such sub-account; 0: nothing to add (no sums, no quantity); else the LINK.
CREATE OR REPLACE FUNCTION os_AddSaldo(p_sbs character, p_restdate varchar,
    p_sum_d numeric, p_sum_k numeric, p_kol numeric, p_dos smallint, OUT p_res integer)
LANGUAGE plpgsql AS $$
DECLARE
    v_account integer;
BEGIN
    SELECT link INTO v_account FROM s_accounts WHERE code = rtrim(p_sbs) ORDER BY link LIMIT 1;
    IF v_account IS NULL THEN
        p_res := -1;
        RETURN;
    END IF;
    IF coalesce(p_sum_d, 0) = 0 AND coalesce(p_sum_k, 0) = 0 AND coalesce(p_kol, 0) = 0 THEN
        p_res := 0;
        RETURN;
    END IF;
    INSERT INTO saldo (account_link, restdate, sum_d, sum_k, kol, dos)
    VALUES (v_account, p_restdate, p_sum_d, p_sum_k, p_kol, p_dos) RETURNING link INTO p_res;
END $$;
GO

CREATE OR REPLACE FUNCTION os_AddRest1_App(p_rest1_link integer, p_dictionlink integer)
RETURNS void LANGUAGE sql AS $$
    INSERT INTO saldo_app (rest1_link, diction_link) VALUES (p_rest1_link, p_dictionlink);
$$;
GO

CREATE OR REPLACE FUNCTION os_AddRestFKR(p_rest1_link integer, p_dictionlink integer,
    p_dictionlink2 integer, p_dictionlink3 integer) RETURNS void LANGUAGE sql AS $$
    INSERT INTO saldo_app (rest1_link, diction_link, diction_link2, diction_link3)
    VALUES (p_rest1_link, p_dictionlink, p_dictionlink2, p_dictionlink3);
$$;
GO

CREATE OR REPLACE FUNCTION os_AddRestData(p_rest1_link integer, p_restapp_data varchar)
RETURNS void LANGUAGE sql AS $$
    INSERT INTO saldo_app (rest1_link, restapp_data) VALUES (p_rest1_link, p_restapp_data);
$$;
GO

-- The order header of that type, number and date (made when missing). RES_TYPE 1: an
-- order of type 1 for a tab number no employee has yet (it takes on a new person).
CREATE OR REPLACE FUNCTION os_MakeDoc(OUT p_link integer, OUT p_res_type integer,
    p_table_name varchar, p_type integer, p_number varchar, p_date timestamp,
    p_tab_num varchar, p_im_date timestamp, p_comment varchar) LANGUAGE plpgsql AS $$
BEGIN
    SELECT link INTO p_link FROM orders
     WHERE type = p_type AND number IS NOT DISTINCT FROM p_number
       AND date IS NOT DISTINCT FROM p_date
     ORDER BY link LIMIT 1;
    IF p_link IS NULL THEN
        INSERT INTO orders (type, table_name, number, date, tab_num, im_date, comment, org_link)
        VALUES (p_type, p_table_name, p_number, p_date, p_tab_num, p_im_date, p_comment, os_own_org())
        RETURNING link INTO p_link;
    END IF;
    p_res_type := CASE WHEN p_type = 1 AND NOT EXISTS (SELECT 1 FROM empl WHERE tab = rtrim(p_tab_num))
                       THEN 1 ELSE 0 END;
END $$;
GO

CREATE OR REPLACE FUNCTION os_MySelfDepartemnt(OUT p_res integer) LANGUAGE plpgsql AS $$
BEGIN
    p_res := coalesce(os_own_org(), 0);
END $$;
GO

-- The value of field OBJECTCODE of the dictionary record coded CODE; empty when none.
CREATE OR REPLACE FUNCTION os_GetPropertyValue(p_code varchar, p_objectcode varchar,
    OUT p_value varchar) LANGUAGE plpgsql AS $$
BEGIN
    SELECT a.value INTO p_value FROM diction_app a JOIN diction d ON d.link = a.link_up
      JOIN s_objects f ON f.link = a.object
     WHERE d.code = p_code AND f.code = p_objectcode ORDER BY a.link LIMIT 1;
    p_value := coalesce(p_value, '');
END $$;
GO

-- The code itself when the dictionary has no record with it; otherwise the next free
-- number after the largest numeric code of the dictionary.
CREATE OR REPLACE FUNCTION os_GetCode(p_code varchar, p_objectcode varchar,
    OUT p_newcode varchar) LANGUAGE plpgsql AS $$
DECLARE
    v_object integer := os_object_link(p_objectcode);
BEGIN
    IF NOT EXISTS (SELECT 1 FROM diction WHERE object = v_object AND code = p_code) THEN
        p_newcode := p_code;
        RETURN;
    END IF;
    SELECT CAST(coalesce(max(CAST(code AS bigint)), 0) + 1 AS varchar) INTO p_newcode
      FROM diction WHERE object = v_object AND code ~ '^[0-9]{1,18}$';
END $$;
GO

CREATE OR REPLACE FUNCTION os_SelectDictionList(p_parent varchar)
RETURNS TABLE (code varchar, name varchar, link integer) LANGUAGE sql STABLE AS $$
    SELECT c.code, c.name, c.link FROM s_objects c
     WHERE c.link_self = (SELECT p.link FROM s_objects p WHERE p.code = p_parent
                           ORDER BY p.link LIMIT 1)
       -- items only: the edit fields of a dictionary are not items under it
       AND (c.link_class IS NULL OR c.link_class NOT IN
            (SELECT f.link FROM s_objects f WHERE f.code = 'EDIT_FIELD_CLASS'))
     ORDER BY c.orders, c.link;
$$;
GO

CREATE OR REPLACE FUNCTION os_FaceMapObjects()
RETURNS TABLE (code varchar, name varchar, priznak integer) LANGUAGE sql STABLE AS $$
    SELECT o.code, o.name, o.priznak FROM s_objects o WHERE o.priznak IS NOT NULL
     ORDER BY o.orders, o.link;
$$;
GO

CREATE OR REPLACE FUNCTION os_GetOSGU(p_sbs varchar)
RETURNS TABLE (code varchar, name varchar) LANGUAGE sql STABLE AS $$
    SELECT o.code, o.name FROM osgu o WHERE o.sbs = p_sbs ORDER BY o.code;
$$;
GO

CREATE OR REPLACE FUNCTION os_GetEconOper(p_debit varchar, p_credit varchar)
RETURNS TABLE (code varchar, name varchar) LANGUAGE sql STABLE AS $$
    SELECT e.code, e.name FROM econ_oper e
     WHERE e.debit = p_debit AND e.credit = p_credit ORDER BY e.code;
$$;
GO
