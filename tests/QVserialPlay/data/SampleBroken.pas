{ A sample script with a syntax error on line 4: the keyword "then" is missing. }
function GetIOWizardType: Integer;
begin
  if 1 = 1 Result := 0;
end;

procedure GetIOList;
begin
  Add_DAQIO('Temperature', stAnalog, patFloat, srtRead, 1, -50, 150, 'degC', '');
end;

begin
end.
